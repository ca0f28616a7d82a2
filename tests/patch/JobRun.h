#pragma once
// One run of the headless runner orvix-job as a separate program, as a player's start
// of the launcher would be: its printed events, how it ended, how long it took and the
// most memory it held. Each run gets a process-id namespace of its own, so that the
// game client check of one run never sees a client that another run started.

#include <string>
#include <vector>

namespace testing_support {

struct CJobRun {
    std::vector<std::string> m_lines;  // the runner's lines, in order
    int m_nExitCode = -1;              // -1: killed, or ended by the time limit
    bool m_bTimedOut = false;
    double m_dSeconds = 0;  // from the start to the end of the program
    long m_nPeakRssKiB = 0;
    std::string m_strErrors;  // its error output

    // The message boxes it showed, in order, with their line breaks.
    std::vector<std::string> Boxes() const;
    // Whether the boxes are, one for one, whole matches of these regular expressions.
    bool BoxesMatch(const std::vector<std::string>& patterns) const;
    bool Has(const std::string& line) const;
    // It started the game client (and ended with 0).
    bool Launched() const;
    // All lines, for failure messages.
    std::string Text() const;
};

// `text` as a regular expression that matches it alone.
std::string RegexQuoted(const std::string& text);

// Runs `argv` (a runner, perhaps wrapped in another program) to the end of its output
// or for at most `timeoutSeconds`, when it is killed; its error output (the developer
// trace) is appended to `errorLog`.
CJobRun RunProgram(const std::vector<std::string>& argv, int timeoutSeconds,
                   const std::string& errorLog = "/dev/null");
// Runs `ORVIX_JOB game --publisher publisher` in a process-id namespace of its own.
CJobRun RunJob(const std::string& game, const std::string& publisher, int timeoutSeconds = 120,
               const std::string& errorLog = "/dev/null");

}  // namespace testing_support
