// Operating-system services and the splash screen.
#include "platform/system.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QUrl>
#include <cstdio>

#include "error/errors.h"
#include "util/alarm.h"
#include "util/mainmode.h"
#include "util/setup.h"

namespace {

// The cap in bytes; MEMORYCAPKB below is the same cap in kB, since 2097152 × 1024 = 2147483648.
constexpr uint64_t MEMORYCAP = 2147483648ull;  // bytes
constexpr long long MEMORYCAPKB = 2097152;
constexpr Natural EXECUTEFAILED = 997;
constexpr int32_t ERRORCODECLASS = -8;  // the alarm class of the last-error column

const char NOTICE[] =
    "\n"
    "Copyright (c) its authors, 2024-2026\n"
    "\n"
    "This program uses the Qt library under the terms of the LGPLv3 licence.";

// Read by System_LastErrorCode; System_Execute and System_SetLastErrorCode write it, and each
// follows the write with Alarm::Force on the last-error class.
Natural lasterrorcode = 0;
QSplashScreen* splash = nullptr;

}  // namespace

uint64_t System_ExtractMem(const char* file, const char* pattern) {
  // The "e" mode letter asks glibc to open the file close-on-exec.
  FILE* f = fopen(file, "re");
  if (!f) AssertFail(ERROR_SYSTEMCALL, "platform/system", 40);
  long long figure = 0;
  bool found = false;
  // Scans word by word. At each position the pattern is tried, and when it does not match, one
  // whitespace-delimited word is skipped. For " MemTotal: %lld" and a line "MemTotal: 8000000 kB",
  // the figure becomes 8000000.
  while (!feof(f)) {
    if (fscanf(f, pattern, &figure) == 1) {
      found = true;
      break;
    }
    // EOF while the end of the file has not been reached means a read error, not the end of the
    // file.
    if (fscanf(f, " %*s") == EOF && !feof(f)) AssertFail(ERROR_SYSTEMCALL, "platform/system", 48);
  }
  fclose(f);
  if (!found || figure <= 0) AssertFail(ERROR_SYSTEMCALL, "platform/system", 52);
  // The cap is compared in kB, so a larger figure is never multiplied. Example: 8000000 kB exceeds
  // 2097152 and gives 2147483648; 1000000 kB gives 1024000000 bytes.
  return figure > MEMORYCAPKB ? MEMORYCAP : (uint64_t)figure * 1024;
}

uint64_t System_TotalMemory() { return System_ExtractMem("/proc/meminfo", " MemTotal: %lld"); }

void System_Execute(const std::string& text) {
  // The address is logged without any user name or password it carries.
  QUrl url = QUrl::fromUserInput(QString::fromUtf8(text.data(), (qsizetype)text.size()));
  WriteWarning("System_Execute %s", url.toString(QUrl::RemoveUserInfo).toUtf8().constData());
  if (QDesktopServices::openUrl(url)) {
    lasterrorcode = 0;
  } else {
    lasterrorcode = EXECUTEFAILED;
    WriteWarning("System_Execute failed");
  }
  // Forced on success and failure alike, as System_SetLastErrorCode does after every change.
  Alarm::Force(ERRORCODECLASS);
}

void System_FollowLink(const std::string&) { WriteWarning("System_FollowLink not implemented!"); }

Natural System_LastErrorCode() { return lasterrorcode; }

void System_SetLastErrorCode(Natural code) {
  lasterrorcode = code;
  Alarm::Force(ERRORCODECLASS);
}

void SplashScreen_Start() {
  // Without a window the banner goes to standard error. NOTICE begins with a newline, so the
  // program name stands on a line of its own, and a blank line follows the notice.
  if (Main_IsBlind()) {
    fprintf(stderr, "%s", Setup::ProgramName());
    fprintf(stderr, "%s\n\n", NOTICE);
    return;
  }
  // A second call while the splash is shown does nothing.
  if (splash) return;
  QPixmap image(QStringLiteral(":/splashscreen"));
  // Without the splash resource nothing is shown, and SplashScreen_Shown stays false.
  if (image.isNull()) return;
  {
    QPainter painter(&image);
    QFont font;
    font.setWeight(QFont::Light);
    painter.setFont(font);
    painter.setPen(Qt::black);
    QString text = QString::fromUtf8(Setup::ProgramName()) + QString::fromUtf8(NOTICE);
    // The name and notice are centred in a band 384 wide and 60 high, starting 228 pixels from the
    // top of the image.
    painter.drawText(QRect(0, 228, 384, 60), Qt::AlignCenter, text);
  }
  splash = new QSplashScreen(image);
  splash->show();
  splash->raise();
  // Processes pending events so the splash is painted before start-up goes on without returning to
  // the event loop.
  QCoreApplication::processEvents();
}

void SplashScreen_Stop() {
  if (!splash) return;
  splash->close();
  // Owned here: deleted and reset, so a later SplashScreen_Start can show it again.
  delete splash;
  splash = nullptr;
}

bool SplashScreen_Shown() { return splash != nullptr; }
