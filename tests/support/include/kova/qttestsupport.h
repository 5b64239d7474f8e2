// Support for the tests of Qt windows: the event loop run until a condition
// holds, and screenshots into the test's output folder.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace kova::test {

// Runs the thread's Qt events until the condition holds; false when the time
// ran out first.
bool PumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Saves a picture of the widget as folder/name, making the folder; false when
// it cannot be written.
bool SaveScreenshot(QWidget* widget, const QString& folder, const QString& name);

} // namespace kova::test
