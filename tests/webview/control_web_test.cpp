// The web view over a whole program, on the real engine (offscreen, the
// engine's sandbox off as root needs it): the first update shows the HTML
// of entry 1 even for an empty label, the same label never reloads, an
// address without a scheme goes to the web, a failed load shows entry 2,
// and a clicked link goes to the desktop's handler (http, https and mailto
// only; other schemes are refused with a warning) while the view keeps its
// page. Where the engine cannot run, the tests skip with its message.
#include "webview/control_web.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/control.h"
#include "render/control_state.h"
#include "support/controlprog.h"
#include "support/guiapp.h"
#include "support/warnlog.h"
#include "util/autounlo.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some objects with sized deletes of another size (a page
// going): the address checker leaves that check off in this test only.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The engine gets every moment it needs: these are ceilings, not waits.
constexpr int CEILING = 60000;

// Records the links the desktop's handler gets, per scheme.
class LinkRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> opened;
 public Q_SLOTS:
  void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

const char* const SCHEMES[] = {"http", "https", "mailto", "file", "data", "vyltest"};

// The scene with the web view installed and "Control_LabelAt" from a map
// by (record, entry).
class WebScene : public ControlScene {
 public:
  explicit WebScene(ModelProgram& p) : ControlScene(p) {
    Control_WebInstall();
    labelat = &p.Fake(Control_labelatcolumn);
    labelat->value = [this](const Recno_Ref& r) {
      auto at = html.find({Number(r->GetHead()), r->GetTail()->GetNatural()});
      if (at == html.end()) return Recno_Ref();
      return labelat->values->CreateString(String(at->second.data(), uint32_t(at->second.size())));
    };
  }

  Control_WebViewInstance& Shown(Natural n) {
    types[n] = 25;
    return static_cast<Control_WebViewInstance&>(Create(n, 400, 300));
  }
  // A new "Control_Label", read again by the view.
  void Relabel(Natural n, const std::string& text) {
    labels[n] = text;
    Changed(*label, n);
    Settle();
  }

  std::map<std::pair<Natural, Natural>, std::string> html;
  ReservedColumn* labelat;
};

// One request for the page's text without the white space around it. The
// answer lands in state the request shares, so that one the engine gives
// late (or only when the page goes) never writes into a finished wait.
struct TextAnswer {
  std::string text;
  bool done = false;
};

std::shared_ptr<TextAnswer> AskText(QWebEngineView& view) {
  auto answer = std::make_shared<TextAnswer>();
  view.page()->toPlainText([answer](const QString& t) {
    answer->text = t.trimmed().toStdString();
    answer->done = true;
  });
  return answer;
}

// The page's text, once the engine answers.
std::string PageText(QWebEngineView& view) {
  const std::shared_ptr<TextAnswer> answer = AskText(view);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer->done; }, CEILING));
  return answer->text;
}

// Waits until the view's page shows text (a load may still be on its way).
// A request a load overtakes may stay unanswered until the page goes, so
// one unanswered for a while is asked again.
bool Shows(QWebEngineView& view, const std::string& text) {
  constexpr int ASK_AGAIN = 5000;
  std::shared_ptr<TextAnswer> answer;
  QDeadlineTimer asked;
  return QTest::qWaitFor(
      [&] {
        if (answer && answer->done && answer->text == text) return true;
        if (!answer || answer->done || asked.hasExpired()) {
          answer = AskText(view);
          asked.setRemainingTime(ASK_AGAIN);
        }
        return false;
      },
      CEILING);
}

// A loopback server answering every request with one HTML page; the paths
// asked for are kept.
class PageServer {
 public:
  explicit PageServer(std::string body) : body(std::move(body)) {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
          request += socket->readAll().toStdString();
          if (request.find("\r\n\r\n") == std::string::npos) return;
          paths.push_back(request.substr(0, request.find("\r\n")));
          request.clear();
          socket->write(("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(this->body.size()) + "\r\n\r\n" + this->body)
                            .c_str());
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 Port() const { return server.serverPort(); }

  std::vector<std::string> paths;

 private:
  std::string body;
  std::string request;
  QTcpServer server;
};

// A loopback port nothing listens on.
quint16 ClosedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

class ControlWebTest : public ControlProgramTest {
 protected:
  static void SetUpTestSuite() {
    // Root cannot start the engine's sandbox; no GPU here.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    // The renderers' shader caches would go to the home folder.
    setenv("QT_DISABLE_SHADER_DISK_CACHE", "1", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
};

// The engine's own word when it cannot show a page here; empty when it can.
std::string EngineTrouble(QWebEngineView& view) {
  std::string trouble;
  const QMetaObject::Connection ended =
      QObject::connect(view.page(), &QWebEnginePage::renderProcessTerminated,
                       [&](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                         trouble = "the engine's page process ended with " + std::to_string(code);
                       });
  bool loaded = false;
  const QMetaObject::Connection finished =
      QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
  view.setHtml(QStringLiteral("<p>probe</p>"));
  if (!QTest::qWaitFor([&] { return loaded || !trouble.empty(); }, CEILING) && trouble.empty())
    trouble = "the engine loaded no page within 60 s";
  QObject::disconnect(ended);
  QObject::disconnect(finished);
  return trouble;
}

#define SKIP_WITHOUT_ENGINE(view)                    \
  do {                                               \
    const std::string trouble = EngineTrouble(view); \
    if (!trouble.empty()) GTEST_SKIP() << trouble;   \
  } while (0)

// Entry 1 shows at the first update although the label is empty; the same
// label read again leaves a page the user moved on to; a new label loads,
// an address without a scheme from the web.
TEST_F(ControlWebTest, TheFirstUpdateLoadsAndTheSameLabelNever) {
  ModelProgram_Run([](ModelProgram& p) {
    WebScene scene(p);
    p.Start();
    QWebEngineView probe;
    SKIP_WITHOUT_ENGINE(probe);
    scene.html[{1, 1}] = "<body style='background:#00ff00'><p>entry one</p></body>";
    Control_WebViewInstance& view = scene.Shown(1);
    EXPECT_TRUE(Shows(view, "entry one"));
    EXPECT_EQ(view.oldurl, "");
    const QImage picture = GuiApp_Grab(&view, QStringLiteral("entry1.png"));
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 20), QColor(0, 255, 0));

    // The user moves on; the program's label stays empty.
    view.setHtml(QStringLiteral("<p>elsewhere</p>"));
    EXPECT_TRUE(Shows(view, "elsewhere"));
    scene.html[{1, 1}] = "<p>entry one again</p>";
    const int reads = scene.label->ReadsOf("1");
    scene.Relabel(1, "");
    EXPECT_GT(scene.label->ReadsOf("1"), reads);
    // A later load shows that nothing was loaded in between.
    int started = 0;
    QObject::connect(view.page(), &QWebEnginePage::loadStarted, [&] { started++; });
    PageServer server("<p>served</p>");
    scene.Relabel(1, "127.0.0.1:" + std::to_string(server.Port()) + "/hello");
    EXPECT_TRUE(Shows(view, "served"));
    EXPECT_EQ(started, 1);
    // The page was asked for once; the engine may also ask for the site's
    // icon.
    std::vector<std::string> pages;
    for (const std::string& path : server.paths)
      if (path.find(" /favicon.ico ") == std::string::npos) pages.push_back(path);
    EXPECT_THAT(pages, ElementsAre("GET /hello HTTP/1.1"));
    EXPECT_EQ(view.url().scheme(), "http");
  });
}

// A load that fails shows entry 2, read when it fails.
TEST_F(ControlWebTest, AFailedLoadShowsEntryTwo) {
  ModelProgram_Run([](ModelProgram& p) {
    WebScene scene(p);
    p.Start();
    QWebEngineView probe;
    SKIP_WITHOUT_ENGINE(probe);
    scene.html[{2, 1}] = "<p>entry one</p>";
    scene.labels[2] = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    Control_WebViewInstance& view = scene.Shown(2);
    scene.html[{2, 2}] = "<p>no connection</p>";
    EXPECT_TRUE(Shows(view, "no connection"));
    GuiApp_Grab(&view, QStringLiteral("entry2.png"));
  });
}

// Links the page's script clicks: http, https and mailto reach the
// desktop's handler, file and a scheme of its own are refused with a
// warning, data never reaches it; the view stays on its page, and shows no
// error page.
TEST_F(ControlWebTest, AClickedLinkGoesToTheDesktopAndTheViewStays) {
  ModelProgram_Run([](ModelProgram& p) {
    WebScene scene(p);
    p.Start();
    QWebEngineView probe;
    SKIP_WITHOUT_ENGINE(probe);
    LinkRecorder recorder;
    for (const char* scheme : SCHEMES) QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
    struct Unset {
      ~Unset() {
        for (const char* scheme : SCHEMES) QDesktopServices::unsetUrlHandler(scheme);
      }
    } unset;
    // The engine itself refuses a page's move to a data: address; mailto
    // and a scheme of its own leave the engine only on a click of the user,
    // the two blocks at the top.
    const std::vector<std::string> links = {"file:///etc/hosts", "http://127.0.0.1:1/page",
                                            "https://127.0.0.1:1/secure", "data:text/html,<p>x</p>",
                                            "http://127.0.0.1:1/last"};
    std::string page =
        "<body style='margin:0'><a id='m' href='mailto:someone@example.org' "
        "style='display:block;height:50px'>mail</a><a id='v' href='vyltest:doc' "
        "style='display:block;height:50px'>own</a><p>links";
    for (size_t i = 0; i < links.size(); i++)
      page += " <a id='l" + std::to_string(i) + "' href='" + links[i] + "'>" + std::to_string(i) + "</a>";
    scene.html[{3, 1}] = page + "</p></body>";
    scene.html[{3, 2}] = "<p>error page</p>";
    Control_WebViewInstance& view = scene.Shown(3);
    const std::string shown = "mail\nown\n\nlinks 0 1 2 3 4";
    ASSERT_TRUE(Shows(view, shown)) << PageText(view);
    auto refused = [] {
      size_t n = 0;
      for (const std::string& w : LoggedWarnings()) n += w.find("not opened") != std::string::npos;
      return n;
    };
    auto settled = [&](size_t before) {
      return QTest::qWaitFor([&] { return recorder.opened.size() + refused() > before; }, CEILING);
    };
    // One click at a time: a click while another is on its way replaces it.
    for (size_t i = 0; i < links.size(); i++) {
      SCOPED_TRACE(links[i]);
      const size_t before = recorder.opened.size() + refused();
      view.page()->runJavaScript(
          QString::fromStdString("document.getElementById('l" + std::to_string(i) + "').click()"));
      if (links[i].rfind("data:", 0) != 0) {
        EXPECT_TRUE(settled(before));
      }
    }
    QWidget* surface = view.focusProxy() ? view.focusProxy() : &view;
    for (int y : {25, 75}) {
      SCOPED_TRACE(y);
      const size_t before = recorder.opened.size() + refused();
      QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
      EXPECT_TRUE(settled(before));
    }
    EXPECT_THAT(recorder.opened, ElementsAre("http://127.0.0.1:1/page", "https://127.0.0.1:1/secure",
                                             "http://127.0.0.1:1/last", "mailto:someone@example.org"));
    const std::vector<std::string> warnings = LoggedWarnings();
    for (const char* scheme : {"file", "vyltest"})
      EXPECT_THAT(warnings, Contains(std::string("Web view link of scheme \"") + scheme + "\" not opened"));
    EXPECT_EQ(PageText(view), shown);
    EXPECT_EQ(view.oldurl, "");
  });
}

}  // namespace

#include "control_web_test.moc"
