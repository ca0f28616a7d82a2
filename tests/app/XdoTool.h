#pragma once
// What the launcher's end-to-end tests do on the X server through xdotool: read its
// answers, find windows by name, press the main window's Start button.

#include <chrono>
#include <string>
#include <vector>

namespace xdo {

// Runs a short command and gives its output without the final line break.
std::string Output(const std::string& command);
// The ids of the visible windows named exactly `name`.
std::vector<std::string> Windows(const std::string& name);
// The id of the first visible window named `name`, once there is one; "" (and a test
// failure) at the time limit.
std::string WaitForWindow(const std::string& name, std::chrono::milliseconds timeout);
// The window's place on the screen, as xdotool gives it.
void Position(const std::string& window, int& x, int& y);
// Clicks the Start button of the main window `main` (in its client area at (572, 289),
// 150 x 46 large).
void ClickStart(const std::string& main);

}  // namespace xdo
