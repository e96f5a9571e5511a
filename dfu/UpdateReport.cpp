#include "dfu/UpdateReport.h"

namespace
{
juce::String baseTextOf (const UpdateReport& r)
{
    switch (r.phase)
    {
        // clang-format off
        case UpdateReport::Phase::erase: return "Wait Flash Erase...";
        case UpdateReport::Phase::data:  return "File Write Start...";
        case UpdateReport::Phase::finished: break;
            // clang-format on
    }

    switch (r.result)
    {
        // clang-format off
        case UpdateResult::success:           return "Update Sucess!";
        case UpdateResult::noDevice:          return "No target device detected!";
        case UpdateResult::fileMissing:       return "File is not exists";
        case UpdateResult::fileChanged:       return "Update Fail,file changed!";
        case UpdateResult::checksumMismatch:  return "Update Fail,checksum mismatch!";
        case UpdateResult::readError:         return "Update Fail,read error!";
        case UpdateResult::fileTooLarge:      return "Update Fail,file too large!";
        case UpdateResult::addressOutOfRange: return "Update Fail,address out of range!";
        case UpdateResult::timeOut:           return "Update Fail,time out!";
        case UpdateResult::refused:           return "Update Fail,Nack!";
        case UpdateResult::aborted:           return "Update Fail,Abort!";
        case UpdateResult::stopped:           return "Update Fail,stopped!";
        case UpdateResult::notRun:            break;
            // clang-format on
    }

    return {};
}
} // namespace

juce::String UpdateReport::statusLine() const
{
    const auto base = TRANS (baseTextOf (*this));

    // Two lines stand alone, without an address or a time.
    if (isFinished() && (result == UpdateResult::noDevice || result == UpdateResult::fileMissing))
        return base;

    // The header phase's refusal and abort lines write the address with "%#x".
    const bool hashForm = isFinished() && inHeaderPhase && (result == UpdateResult::refused || result == UpdateResult::aborted);

    // clang-format off
    return base + (hashForm ? "  Address:" + juce::String::formatted ("%#x", address)
                            : "  Address:0x" + juce::String::formatted ("%x", address))
         + "  TimeCnt:" + juce::String (seconds) + "s";
    // clang-format on
}
