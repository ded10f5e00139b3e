// A real X server for the display tests that need one (the clipboard between
// processes, window managers' views): one Xvfb a test process, on a display
// number it picks itself, ended when the process exits.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <string>

// Starts the process's Xvfb unless it runs, and points DISPLAY at it (with
// the GL shader caches off, so programs on it write nothing at home);
// returns the display (":N"), empty when no server started. Call it before
// the application object is made (GuiApp_Start("xcb")).
std::string Xvfb_Start();

// Ends the process's Xvfb now, as a display that goes away does.
void Xvfb_Stop();

// Runs a program on the display with input on its standard input and waits
// for its end (at most 60 s) while this process's event loop keeps running,
// so that the program can talk to this process through the server. Returns
// its standard output; exit is its exit code (-1 when it did not end).
QByteArray Xvfb_Run(const QString& program, const QStringList& arguments, const QByteArray& input, int* exit);

// Another program's image on the server's clipboard: side x side pixels of
// seeded noise (which does not compress), saved as a PNG at path and
// offered by xclip as "image/png". Returns the image, a null one when xclip
// failed. Needs the application object of GuiApp_Start("xcb").
QImage Xvfb_ClipboardNoise(const std::string& path, int side, unsigned seed);
