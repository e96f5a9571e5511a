/*
 * Turns one update step into the status line people read, in the installed translation or in
 * English. Both public forms go through one builder, which takes the English wording chosen from
 * phase and result, translates it if asked, then appends address and elapsed seconds. It reads
 * only the report's own fields, so the two forms differ in language alone.
 */
#include "dfu/UpdateReport.h"

namespace
{
// NEEDS_TRANS only marks a literal for translation and leaves it English, so each text returned
// here is also the lookup key: changing its spelling loses its translation.
juce::String baseTextOf (const UpdateReport& r)
{
    switch (r.phase)
    {
        // clang-format off
        case UpdateReport::Phase::erase: return NEEDS_TRANS ("Wait Flash Erase...");
        case UpdateReport::Phase::data:  return NEEDS_TRANS ("File Write Start...");
        // Only a finished report goes on to the result below; earlier phases never look at it.
        case UpdateReport::Phase::finished: break;
            // clang-format on
    }

    switch (r.result)
    {
        // clang-format off
        case UpdateResult::success:           return NEEDS_TRANS ("Update Sucess!");
        case UpdateResult::noDevice:          return NEEDS_TRANS ("No target device detected!");
        case UpdateResult::fileMissing:       return NEEDS_TRANS ("File is not exists");
        case UpdateResult::fileChanged:       return NEEDS_TRANS ("Update Fail,file changed!");
        case UpdateResult::checksumMismatch:  return NEEDS_TRANS ("Update Fail,checksum mismatch!");
        case UpdateResult::readError:         return NEEDS_TRANS ("Update Fail,read error!");
        case UpdateResult::fileTooLarge:      return NEEDS_TRANS ("Update Fail,file too large!");
        case UpdateResult::addressOutOfRange: return NEEDS_TRANS ("Update Fail,address out of range!");
        case UpdateResult::timeOut:           return NEEDS_TRANS ("Update Fail,time out!");
        case UpdateResult::refused:           return NEEDS_TRANS ("Update Fail,Nack!");
        case UpdateResult::aborted:           return NEEDS_TRANS ("Update Fail,Abort!");
        case UpdateResult::stopped:           return NEEDS_TRANS ("Update Fail,stopped!");
        case UpdateResult::notRun:            break;
            // clang-format on
    }

    // Reached when a finished report still holds notRun: the line then starts directly with the
    // address part.
    return {};
}
} // namespace

juce::String UpdateReport::statusLine() const
{
    return lineIn (true);
}

juce::String UpdateReport::englishStatusLine() const
{
    return lineIn (false);
}

// The two address forms differ only at zero: "%#x" gives "0", the other "0x0"; 0x8000 reads the
// same in both.
juce::String UpdateReport::lineIn (bool translated) const
{
    auto text = [translated] (const juce::String& english) { return translated ? juce::translate (english) : english; };
    const auto base = text (baseTextOf (*this));

    // Two lines stand alone, without an address or a time.
    if (isFinished() && (result == UpdateResult::noDevice || result == UpdateResult::fileMissing))
        return base;

    // The header phase's refusal and abort lines write the address with "%#x".
    const bool hashForm = isFinished() && inHeaderPhase && (result == UpdateResult::refused || result == UpdateResult::aborted);

    // clang-format off
    return base + text (NEEDS_TRANS ("  Address:")) + (hashForm ? juce::String::formatted ("%#x", address)
                                                               : "0x" + juce::String::formatted ("%x", address))
         + text (NEEDS_TRANS ("  TimeCnt:")) + juce::String (seconds) + "s";
    // clang-format on
}
