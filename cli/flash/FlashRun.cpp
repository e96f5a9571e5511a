/*
 * Drives the updates of several units from one message loop. run() hands the engines to
 * MIDI_DFU::runUpdates along with followUnits, which moves a unit on when its attempt or its wait
 * is over: from running to ended, or to waiting and from there to a new attempt or to its end.
 * While a unit waits, `comebacks` holds the thread that uses its engine; the `waiting` flag and
 * that entry change together, which the lookups with at() rely on.
 */
#include "cli/flash/FlashRun.h"
#include "cli/output/Messages.h"
#include "rules/Clock.h"

namespace
{
using Clock::nowMs;
}

FlashRun::FlashRun (Units& u, DeviceSearch& s, Plan p)
    : units (u)
    , search (s)
    , plan (std::move (p))
{
}

FlashRun::~FlashRun()
{
    comebacks.clear();
}

void FlashRun::run (const std::atomic<bool>& interrupted)
{
    std::vector<MIDI_DFU*> engines;

    for (auto& u : units)
    {
        u->console.printDeviceReports = ! plan.board;
        engines.push_back (&u->engine);
    }

    // One start for all units: a unit's seconds include its earlier attempts and its waits.
    startMs = nowMs();

    MIDI_DFU::runUpdates (
        engines, plan.address, plan.image, [&interrupted] { return interrupted.load(); }, [this, &interrupted] { return followUnits (interrupted); });

    // followUnits draws at most every 100 ms, so the last changes may not be on the board yet.
    if (plan.board)
        board.draw (rows());
}

// On the message thread, each time the loop wakes. True until every unit has
// ended: the loop never stops between a worker's end and this look at it.
bool FlashRun::followUnits (const std::atomic<bool>& interrupted)
{
    bool anyLeft = false;

    for (auto& u : units)
    {
        // An idle engine whose unit is neither ended nor waiting has just finished an attempt.
        // attemptEnded sets one of the two flags, so the same end is not handled twice.
        if (! u->ended && ! u->waiting && ! u->engine.isUpdateRunning())
            attemptEnded (*u, interrupted);

        if (u->waiting && interrupted)
            comebacks.at (u.get())->cancel();

        if (u->waiting && comebacks.at (u.get())->hasEnded())
            comebackEnded (*u, interrupted);

        // Taken after the steps above, so a unit that ended in this pass no longer keeps the loop
        // going, while one that began to wait does.
        anyLeft = anyLeft || ! u->ended;
    }

    if (plan.board && nowMs() - lastDrawMs >= 100.0)
    {
        board.draw (rows());
        lastDrawMs = nowMs();
    }

    return anyLeft;
}

void FlashRun::attemptEnded (Unit& u, bool interrupted)
{
    u.result = u.engine.lastUpdateResult.load();

    // Only a device that fell silent or went away is waited for: never one
    // that refused or aborted, and never after Ctrl-C.
    if (u.result != UpdateResult::timeOut || u.attempt >= plan.attempts || interrupted)
    {
        // With `attempts` 2, a time-out of attempt 1 goes on to the wait below, and one of attempt
        // 2 ends the unit here.
        end (u);
        return;
    }

    if (plan.announceWaits)
        printError (unitPrefix (u.number) + "waiting up to " + juce::String (plan.comebackSeconds) + " s for a target device");

    // Its ports are let go: a device plugged back in may come back on others.
    u.waiting = true;
    // The handshakes of the wait go through this same console; its device reports stay off until
    // the next attempt.
    u.console.printDeviceReports = false;
    // Must come before the Comeback is made: from then on its thread uses the engine and claims
    // ports for the unit.
    search.release (u);
    comebacks[&u] = std::make_unique<Comeback> (u, search, plan.comebackSeconds);
}

void FlashRun::comebackEnded (Unit& u, bool interrupted)
{
    // Read before the erase, which destroys the Comeback and joins its thread. After that the
    // engine and the ports belong to the command's thread again.
    const bool found = comebacks.at (&u)->found();
    comebacks.erase (&u);
    u.waiting = false;

    if (interrupted)
    {
        // Ctrl-C while it waited: it still ends with its record.
        u.stoppedWaiting = true;
        end (u);
        return;
    }

    if (! found)
    {
        const auto strangers = u.strangersSeen.isEmpty() ? juce::String()
                                                         : " (another device answered in its place, \"" + u.strangersSeen.joinIntoString ("\", \"") + "\", and was left alone)";
        printError (unitPrefix (u.number) + "the device did not answer again within " + juce::String (plan.comebackSeconds) + " s" + strangers);
        end (u);
        return;
    }

    u.device = u.console.lastTargetDevice();
    u.record->addLine ("Found again: " + u.portsText());
    u.console.beginAttempt (++u.attempt, plan.attempts);
    u.console.printDeviceReports = ! plan.board;
    u.engine.startUpdate (plan.address, plan.image);
}

void FlashRun::end (Unit& u)
{
    if (const auto waiting = comebacks.find (&u); waiting != comebacks.end())
    {
        waiting->second->cancel();
        comebacks.erase (waiting);
        u.stoppedWaiting = true;
    }

    u.waiting = false;
    u.ended = true;
    u.result = u.engine.lastUpdateResult.load();
    // A wait cut short by Ctrl-C gives the interrupted status, whatever the last attempt's result
    // was.
    u.status = u.stoppedWaiting ? (int) exitInterrupted : exitStatusFor (u.result);
    u.seconds = (nowMs() - startMs) / 1000.0;
}

std::vector<UnitBoard::Row> FlashRun::rows() const
{
    std::vector<UnitBoard::Row> rows;

    for (auto& u : units)
    {
        UnitBoard::Row row;
        row.unit = u->number;
        row.device = u->device;
        row.ports = u->portsText();
        row.report = u->console.lastReport();
        row.statusLine = u->console.lastStatusLine();
        row.started = row.statusLine.isNotEmpty();
        row.ended = u->ended;
        // The attempt being waited for, 2 after the first one failed; 0 means the unit is not
        // waiting.
        row.waitingForAttempt = u->waiting ? u->attempt + 1 : 0;
        row.attempts = plan.attempts;
        // An ended unit's time stands still while the others' goes on.
        row.seconds = u->ended ? u->seconds : (nowMs() - startMs) / 1000.0;
        rows.push_back (row);
    }

    return rows;
}
