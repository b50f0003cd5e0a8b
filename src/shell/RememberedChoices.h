#pragma once

#include <string>

struct PlayerOptions;

// The setup dialog's last choices made with "GO !" (resolution, window, loop), kept in the
// user's settings folder (setup.txt in ConfigFile::folder()), so that the dialog starts from
// them. Runs without the dialog, and runs that give any of these choices (or --mode) on the
// command line, neither read nor write it; without a file the dialog starts as it always did.
class RememberedChoices {
public:
    RememberedChoices() = default;
    virtual ~RememberedChoices();

    // The file's path; empty when the environment names no settings folder.
    static std::string path();

    // Before the dialog: the remembered choices become the start-up values. A file that is
    // unreadable or damaged is ignored with one line on standard error (and replaced at
    // the next GO).
    void recall(const PlayerOptions& options);
    // After "GO !": the choices written for the next run, when this run may write them.
    void remember() const;

    bool writes() const { return mayWrite; }

private:
    bool mayWrite = false;
};
