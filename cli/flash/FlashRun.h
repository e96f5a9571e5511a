#pragma once

#include "cli/flash/Comeback.h"
#include "cli/output/UnitBoard.h"

#include <map>

/** The updates of one flash, of its one unit or of every unit of --all, on
    one message loop: starts each unit's update, follows each to its end, and
    with --retry starts a unit again, on its own, once its device answers after
    it fell silent or went away, while the others go on. On a terminal, flash
    --all's board is drawn as they go.
*/
class FlashRun
{
public:
    struct Plan
    {
        int address = 0;
        std::shared_ptr<FirmwareImage> image;
        int attempts = 1;              // each unit's, the first included (--retry N: N + 1)
        double comebackSeconds = 30.0; // how long a unit waits for its device to answer again
        bool board = false;            // draw flash --all's board
        bool announceWaits = true;     // say on standard error when a unit waits for its device
    };

    FlashRun (Units& units, DeviceSearch& search, Plan plan);

    /** Stops every unit's wait first: their threads use the units' engines. */
    ~FlashRun();

    /** Returns once every unit has ended. Ctrl-C (`interrupted`) stops every
        running update and every wait.
    */
    void run (const std::atomic<bool>& interrupted);

    /** Each unit as the board and the table show it, now. */
    std::vector<UnitBoard::Row> rows() const;

private:
    bool followUnits (const std::atomic<bool>& interrupted);
    void attemptEnded (Unit& unit, bool interrupted);
    void comebackEnded (Unit& unit, bool interrupted);
    void end (Unit& unit);

    Units& units;
    DeviceSearch& search;
    const Plan plan;
    std::map<const Unit*, std::unique_ptr<Comeback>> comebacks; // the units waiting for their devices (--retry)
    double startMs = 0.0, lastDrawMs = 0.0;
    UnitBoard board;
};
