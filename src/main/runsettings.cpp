// The settings of the whole process that come from the program's data: the
// connectivity record, print margins, override cursor, language with its
// locale and translations, and the system tray icon with its menu and count
// badge. One derived result ("RUN") computes them all, so they follow the
// data they read.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QWidget>
#include <string>

#include "connect/client.h"
#include "error/errors.h"
#include "main/run.h"
#include "main/runstate.h"
#include "platform/locales.h"
#include "util/mainmode.h"
#include "util/setup.h"

namespace {

constexpr Natural NOCOUNT = 0xFFFFFFFF;
const char* const ICONS[] = {":/icon16.png", ":/icon32.png", ":/icon48.png", ":/icon256.png"};

struct Run_Settings {
  bool haslanguage = false;
  std::string language;
  QTranslator* translator = nullptr;
  QSystemTrayIcon* systemtrayicon = nullptr;
  Natural lastcount = NOCOUNT;
};
Run_Settings settings;

// A record that differs: not the same and not equal; null equals only null.
bool Differs(const Recno_Ref& a, const Recno_Ref& b) {
  if (a.ref == b.ref) return false;
  if (!a.ref || !b.ref) return true;
  return !a.Equal(b);
}

// Picturing with widgets: a host without a widget application (a tool, a
// test driving the shell) has no tray, cursor or margins to set.
bool Graphical() {
  return Run::Picturing() && !Main_IsBlind() && qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace

Recno_Locker& Run_network() {
  static Recno_Locker network;
  return network;
}

Recno_Locker& Run_systemtraymenu() {
  static Recno_Locker menu;
  return menu;
}

QSystemTrayIcon* Run_TrayIcon() { return settings.systemtrayicon; }
Natural Run_SystemTrayIconLastCount() { return settings.lastcount; }

QImage Run_TrayImage(QImage image, Natural count, bool gray) {
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (gray) {
    for (int y = 0; y < image.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        int v = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
        line[x] = qRgba(v, v, v, qAlpha(line[x]));
      }
    }
  }
  if (count != 0) {
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(2 * image.height() / 3);
    painter.setFont(font);
    painter.setPen(QGuiApplication::palette().color(QPalette::Text));
    painter.drawText(image.rect(), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(count));
  }
  return image;
}

// The resources are linked from the core library: naming them here keeps
// them (and their registration) in every program that uses the settings.
static void Run_InitResources() { Q_INIT_RESOURCE(vyl); }

QIcon Run_SystemTrayIcon(Natural count, bool gray) {
  Run_InitResources();
  QIcon icon;
  for (const char* resource : ICONS)
    icon.addPixmap(QPixmap::fromImage(Run_TrayImage(QImage(resource), count, gray)), QIcon::Normal,
                   QIcon::Off);
  return icon;
}

void Run::ResetSettings() {
  delete settings.translator;
  settings = Run_Settings();
  Run_network().recno.Clear();
  Run_systemtraymenu().recno.Clear();
}

const char* Run::Language() { return settings.haslanguage ? settings.language.c_str() : "en"; }

Recno_Ref Run::Network() { return Run_network().recno; }

void Run::CalculateSettings(unsigned n) {
  if (n != 0) AssertFail(ERROR_INTERNAL, "main/runsettings", 460);
  const Run_Calls& calls = Run_state.calls;
  if (!calls.setting || !calls.hassetting) return;  // no set-up
  auto has = [&](Run_Setting s) { return calls.hassetting(s); };

  // The server connections' address record.
  Recno_Ref network = calls.setting(RUN_CONNECTIVITY);
  if (Differs(network, Run_network().recno)) {
    Run_network().recno = network;
    if (!Tiers_All().empty()) Client::Refresh();
  }

  bool graphical = Graphical();
  if (graphical && GuiShell_settingshooks.setmargins)
    GuiShell_settingshooks.setmargins(
        calls.setting(RUN_LEFTMARGIN).GetNaturalOrZero(), calls.setting(RUN_RIGHTMARGIN).GetNaturalOrZero(),
        calls.setting(RUN_TOPMARGIN).GetNaturalOrZero(), calls.setting(RUN_BOTTOMMARGIN).GetNaturalOrZero());

  // A program without the column has no override cursor.
  if (graphical && GuiShell_settingshooks.setoverridecursor) {
    Recno_Ref cursor = has(RUN_OVERRIDECURSOR) ? calls.setting(RUN_OVERRIDECURSOR) : Recno_Ref();
    if (cursor.ref) {
      String name = cursor->GetString();
      GuiShell_settingshooks.setoverridecursor(&name);
    } else {
      GuiShell_settingshooks.setoverridecursor(nullptr);
    }
  }

  if (graphical && settings.systemtrayicon && has(RUN_SYSTEMTRAYMENU)) {
    Recno_Ref menu = calls.setting(RUN_SYSTEMTRAYMENU);
    if (Differs(menu, Run_systemtraymenu().recno)) {
      Run_systemtraymenu().recno = menu;
      if (menu.ref) {
        if (GuiShell_settingshooks.traymenu)
          settings.systemtrayicon->setContextMenu(GuiShell_settingshooks.traymenu(menu));
        settings.systemtrayicon->setVisible(true);
      } else {
        settings.systemtrayicon->setVisible(false);
      }
    }
  }

  if (has(RUN_SYSTEMTRAYCOUNT)) {
    Natural count = calls.setting(RUN_SYSTEMTRAYCOUNT).GetNaturalOrZero();
    if (count != settings.lastcount) {
      if (graphical && settings.systemtrayicon)
        settings.systemtrayicon->setIcon(Run_SystemTrayIcon(count, count == 0));
      settings.lastcount = count;
    }
  }

  if (has(RUN_LANGUAGE)) {
    Recno_Ref language = calls.setting(RUN_LANGUAGE);
    if (language.ref) {
      String word = language->GetString();
      std::string text = word.Str() ? std::string(word.Str(), word.Length()) : std::string();
      if (!settings.haslanguage || text != settings.language) {
        settings.haslanguage = true;
        settings.language = text;
        SwitchLanguage();
      }
    } else if (settings.haslanguage) {
      settings.haslanguage = false;
      settings.language.clear();
      SwitchLanguage();
    }
  }
}

void Run::SwitchLanguage() {
  if (settings.translator) {
    QCoreApplication::removeTranslator(settings.translator);
    delete settings.translator;
    settings.translator = nullptr;
  }
  if (!settings.haslanguage) return;
  QLocale locale(QString::fromLatin1(Locales_Translate(settings.language.c_str())));
  WriteWarning("Setting default locale %s", locale.name().toLatin1().constData());
  QLocale::setDefault(locale);
  settings.translator = new QTranslator();
  // Any other word cannot name a catalogue file.
  bool loaded = false;
  if (Setup::IsLanguageWord(settings.language)) {
    std::string file = Setup::BinaryDirectory() + "/messages_" + settings.language;
    WriteWarning("Loading messages %s", file.c_str());
    loaded = settings.translator->load(QString::fromStdString(file));
  }
  if (!loaded) WriteWarning("Translations cannot be loaded!");
  QCoreApplication::installTranslator(settings.translator);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->setLocale(locale);
}

void Run::CreateSystemTrayIcon() {
  if (settings.systemtrayicon || !Graphical()) return;
  settings.systemtrayicon = new QSystemTrayIcon(Run_SystemTrayIcon(0, false));
  // A count taken before the icon existed is drawn by the next computation.
  settings.lastcount = NOCOUNT;
  QObject::connect(settings.systemtrayicon, &QSystemTrayIcon::messageClicked,
                   [] { Run::SystemTrayIconMessageClicked(); });
}

void Run::DeleteSystemTrayIcon() {
  delete settings.systemtrayicon;
  settings.systemtrayicon = nullptr;
}
