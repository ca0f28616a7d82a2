/*
 * Runs a program as a child process and gathers its output lines, exit code, error text, duration
 * and peak memory into a CJobRun. RunJob puts the runner in a PID namespace and hands the command
 * to RunProgram, which reads until the output ends or the deadline passes. The queries work on
 * that stored record alone, where a prefix such as "box: " or "launch: " tells what a line
 * reports.
 */
#include "tests/patch/JobRun.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include "tests/net/PeerProcess.h"

#ifndef ORVIX_JOB
#error "ORVIX_JOB must name the orvix-job program"
#endif

namespace testing_support {

namespace {

// A text as the runner wrote it on its line ("\n", "\r", "\\"), as it was.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

std::vector<std::string> CJobRun::Boxes() const {
    std::vector<std::string> boxes;
    for (const std::string& line : m_lines)
        if (line.rfind("box: ", 0) == 0) boxes.push_back(Unescaped(line.substr(5)));
    return boxes;
}

// Count and order must both agree, and each pattern must cover its whole box. A "." does not match
// a line feed, so a box of several lines needs "\n" in its pattern.
bool CJobRun::BoxesMatch(const std::vector<std::string>& patterns) const {
    const std::vector<std::string> boxes = Boxes();
    if (boxes.size() != patterns.size()) return false;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (!std::regex_match(boxes[i], std::regex(patterns[i]))) return false;
    return true;
}

std::string RegexQuoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    // "$&" stands for the matched character, so "a.b" becomes "a\.b".
    return std::regex_replace(text, special, R"(\$&)");
}

bool CJobRun::Has(const std::string& line) const {
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

bool CJobRun::Launched() const {
    return m_nExitCode == 0 &&
           std::any_of(m_lines.begin(), m_lines.end(),
                       [](const std::string& l) { return l.rfind("launch: ", 0) == 0; });
}

std::string CJobRun::Text() const {
    std::string text;
    for (const std::string& line : m_lines) text += "  | " + line + "\n";
    return text + "  (" + std::to_string(m_nExitCode) + (m_bTimedOut ? ", timed out" : "") + ")\n" +
           m_strErrors;
}

CJobRun RunProgram(const std::vector<std::string>& argv, int timeoutSeconds, const std::string& errorLog) {
    using Clock = std::chrono::steady_clock;
    CJobRun run;
    CPeerProcess job;
    const auto start = Clock::now();
    if (!job.Start(argv, errorLog)) {
        run.m_strErrors = argv.front() + " could not be started";
        return run;
    }
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    for (std::string line;;) {
        // Taken anew for each line, so the limit holds for the whole run and steady output cannot
        // extend it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            run.m_bTimedOut = true;
            break;
        }
        if (!job.ReadLine(line, static_cast<int>(left.count()))) {
            // ReadLine fails both at the end of the output and when its time is up; the clock
            // tells the two apart.
            if (Clock::now() < deadline) break;  // the end of its output
            run.m_bTimedOut = true;
            break;
        }
        run.m_lines.push_back(line);
    }
    if (run.m_bTimedOut) {
        job.Kill();
    } else {
        run.m_nExitCode = job.Wait(10000);
        // A program that closed its output but lives on is killed here without counting as timed
        // out; its negative exit code keeps Launched() false.
        if (run.m_nExitCode < 0 && job.IsRunning()) job.Kill();
    }
    run.m_dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.m_nPeakRssKiB = job.PeakRssKiB();
    run.m_strErrors = job.ErrorOutput();
    return run;
}

CJobRun RunJob(const std::string& game, const std::string& publisher, int timeoutSeconds,
               const std::string& errorLog) {
    // The runner is the first process of its namespace; the client it starts ends with it.
    return RunProgram({"/usr/bin/unshare", "--pid", "--mount-proc", "--kill-child", ORVIX_JOB, game,
                       "--publisher", publisher},
                      timeoutSeconds, errorLog);
}

}  // namespace testing_support
