// Settings of the run taken from the command line: the argument grammar, the
// working directory, the usage text, message catalogues and the automatic
// memory limit.
#include "util/setup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <vector>

#include "error/errors.h"
#include "persist/lowfile.h"
#include "platform/system.h"
#include "type/numbers.h"
#include "util/autounlo.h"
#include "util/fastmem.h"

namespace {

// Printed whole to standard error when Initialize answers a help request; it describes the
// positional argument order that Initialize reads.
const char USAGE[] =
    "Usage: \n"
    "\n"
    "to run in interactive mode:\n"
    "         vyl [-join] ( [-current] | -appdata [datadir] ) [backend] [memory [server[:serverport] "
    "[reserved [lang [imagedir]]]]\n"
    "\n"
    "to run import or export in unattended mode:\n"
    "         vyl ( [-current] | -appdata [datadir] ) [backend] memory IMPORT import file [LOGIN login "
    "password] server [reserved [BLIND]]\n"
    "         vyl ( [-current] | -appdata [datadir] ) [backend] memory EXPORT export file [LOGIN login "
    "password] server [reserved [BLIND]]\n"
    "\n"
    "to open a record link file:\n"
    "         vyl [-join] ( [-current] | -appdata [datadir] ) [backend] memory OPEN linkfile\n"
    "\n"
    "to show this usage:\n"
    "         vyl ( -? | -h | --help )\n"
    "\n"
    "vyl         path to this executable\n"
    "-join       do not start a new application instance if one is already running\n"
    "-current    instruction to create auxilliary files in the current directory (this is the default when "
    "the executable name is \"vyl\")\n"
    "-appdata    instruction to create auxilliary files in the user's application data directory (this is "
    "the default when the executable\n"
    "            name is not \"vyl\")\n"
    "datadir     name of the subdirectory in the user's application data directory (\"Tenvale\" by default "
    "or the executable name when\n"
    "            not equal \"vyl\")\n"
    "backend     preferred application server instance designated by capitalized letter, ie. A, B, ...\n"
    "memory      memory limit in megabytes, 0 for automatic memory sizing (default and recommended)\n"
    "dbmem       extend step for database memory files\n"
    "server      ip address of the server proxy\n"
    "serverport  ip port of the server proxy (defaults to 5370 for raw socket connections and 80 for http "
    "connections)\n"
    "reserved    currently unused\n"
    "lang        login language CZECH for Czech, ENGLISH for English (default)\n"
    "imagedir    where to look for various image files (the directory of the executable by default)\n"
    "IMPORT      do not start interactive mode but run a saved import instead\n"
    "import      name of the saved import\n"
    "file        name of the file to import or export\n"
    "LOGIN       change user identity for the import/export first\n"
    "login       login name of the user on whose behalf to run the import/export\n"
    "password    login password of the user on whose behalf to run the import/export\n"
    "BLIND       do not show graphical user interface during the import/export\n"
    "EXPORT      do not start interactive mode but run a saved export instead\n"
    "OPEN        open a specified record link file after start\n"
    "linkfile    record link file name including path and extension\n";

const char TITLE[] = "Tenvale";
const char BYTECODE[] = "DEFAULT.tier";
constexpr Natural MAXMEMORYLIMIT = 4000;          // MB
// The smallest growth step accepted after a colon; ReadMemoryChunk rejects anything below it.
constexpr Natural MINMEMORYCHUNK = 20;            // MB
constexpr Natural MAXAUTOMATICLIMIT = 1024;       // MB
// The automatic limit divides total machine memory by this. For example, 8 GiB gives 8589934592 /
// 3145728 = 2730, which MemoryLimit then caps at MAXAUTOMATICLIMIT, 1024.
constexpr uint64_t MEMORYPERMB = 3 * 1048576ull;  // bytes of machine per MB of limit
constexpr Natural CAPABILITIES = 0x12003C;
// These three bits, 24 to 26, are ORed into CAPABILITIES by VvmClone according to the start hooks'
// answers.
constexpr Natural STARTEDEMPTY = 1u << 24;
constexpr Natural STARTEDAFTERCRASH = 1u << 25;
constexpr Natural WORKINGBYTECODEFAILED = 1u << 26;

// All settings of the run in one value; Initialize resets it to these defaults before parsing, and
// the Setup accessors read it. Zero in memorylimit or memorychunk means none was given.
struct State {
  std::string programname = TITLE;
  std::string binpath;
  std::string bindir;
  std::string workdir;
  std::string bytecodefilename;
  std::string updatedbytecodefilename;
  std::vector<std::string> parameters;
  Natural memorylimit = 0;
  Natural memorychunk = 0;
  uint8_t preferredbackend = 0;
  bool join = false;
  int32_t bytecodeversion = 0;
  Natural programversion = 0;
};

// A function-local static, so the state is constructed on the first call, whichever file's code
// calls first.
State& S() {
  static State state;
  return state;
}

// Answers installed by other modules through SetStoreStart and SetWorkingBytecodeFailed; VvmClone
// treats a null pointer as false.
struct StartHooks {
  bool (*startedempty)() = nullptr;
  bool (*startedaftercrash)() = nullptr;
  bool (*bytecodefailed)() = nullptr;
};
StartHooks Setup_starthooks;

// Appends the file's bytes to text in 64 KiB reads. It returns true only when reading stopped at
// end of file, and false when the open or a read fails.
bool ReadWholeFile(const std::string& path, std::string& text) {
  int fd = -1;
  if (!Files_Open(fd, path.c_str(), O_RDONLY | O_CLOEXEC)) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = Files_Read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  Files_Close(fd);
  return n == 0;
}

// Parses numbers in the "en" locale. Before the run starts its general pool,
// the pool is opened for the window's lifetime and emptied again (once: an
// emptied pool only takes a new start).
class ParseWindow {
 public:
  ParseWindow() : opened(!FastMemory<0>::Started()) {
    if (opened) FastMemory<0>::Start();
  }
  ~ParseWindow() {
    if (opened) FastMemory<0>::Stop();
  }
  // Each parse runs inside its own AutoUnlocker frame and interprets the text with the "en"
  // locale.
  Number Parse(const char* text) {
    AutoUnlocker<String> frame;
    return Number::Interpret(String(text), String("en"));
  }

 private:
  bool opened;
};

// The directory must be non-empty and, when change is set, the process must be able to change into
// it; either failure is fatal. The error module is also told the directory.
void UseWorkingDirectory(const std::string& directory, bool change) {
  if (directory.empty() || (change && !Files_ChangeDir(directory.c_str())))
    AssertFail(ERROR_SYSTEMCALL, "util/setup", 146);
  S().workdir = directory;
  Errors_SetDirectory(directory);
}

// The literal "0", and any value that parses to zero, leaves memorylimit at 0, the automatic
// limit. Invalid, negative or over-4000 values are usage errors; "512", for example, stores 512.
void ReadMemoryLimit(ParseWindow& window, const char* text) {
  if (strcmp(text, "0") == 0) return;
  Number limit = window.Parse(text);
  if (!limit.IsValid()) WriteError("Usage Error: Cannot interpret memory limit \"%s\"!", text);
  if (limit < Number(0)) WriteError("Usage Error: Memory limit must not be negative!");
  if (limit == Number(0)) return;
  Natural mb = limit.ToNatural();
  if (mb == 0 || mb > MAXMEMORYLIMIT) WriteError("Usage Error: Memory limit too big, must be <= 4000!");
  S().memorylimit = mb;
}

// Unlike the limit, a chunk has no automatic value: it must parse, be positive and reach
// MINMEMORYCHUNK. So "10" is a usage error, while "64" stores 64.
void ReadMemoryChunk(ParseWindow& window, const char* text) {
  Number chunk = window.Parse(text);
  if (!chunk.IsValid()) WriteError("Usage Error: Cannot interpret chunk size \"%s\"!", text);
  if (!(Number(0) < chunk)) WriteError("Usage Error: Chunk size must be positive!");
  Natural mb = chunk.ToNatural();
  if (mb < MINMEMORYCHUNK) WriteError("Usage Error: Chunk size must be at least 20 (MB)");
  S().memorychunk = mb;
}

}  // namespace

bool Setup::Initialize(char** argv) {
  State& s = S();
  // Resetting the state first means a second call keeps no parameters or settings from an earlier
  // one.
  s = State();
  Errors_SetProgramName(TITLE);
  // argv is null-terminated, so the count comes from walking to the null entry. An empty array
  // gives argc 0 and an empty executable name.
  int argc = 0;
  while (argv[argc]) ++argc;
  std::string exe = argc > 0 ? Files_FileName(argv[0]) : std::string();
  // The default executable name, with or without ".exe", changes three defaults: no arguments
  // prints usage, the working directory is the current one, and TITLE names the application-data
  // folder.
  bool defaultnamed = exe == "vyl" || exe == "vyl.exe";

  // 1. Help: only argument 1 is looked at.
  if ((defaultnamed && argc == 1) || (argc > 1 && (strcmp(argv[1], "-?") == 0 || strcmp(argv[1], "-h") == 0 ||
                                                   strcmp(argv[1], "--help") == 0))) {
    fputs(USAGE, stderr);
    return false;
  }

  // 2. The executable.
  // The command line is read before the application object exists: the
  // executable is found as Qt finds it, through the process's own link.
  QString path = QCoreApplication::instance()
                     ? QCoreApplication::applicationFilePath()
                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  // bindir keeps the trailing slash, so step 6 can append BYTECODE to it directly.
  QString appdir = QFileInfo(path).absolutePath() + "/";
  s.bindir = QDir::toNativeSeparators(appdir).toUtf8().toStdString();
  s.binpath = path.toUtf8().toStdString();

  // 3. Join.
  int i = 1;
  // Arguments are read positionally through i. Each optional step advances i only when its
  // argument matches, so their order on the command line is fixed.
  if (i < argc && strcmp(argv[i], "-join") == 0) {
    s.join = true;
    ++i;
  }

  // 4. Working directory.
  if (i < argc && strcmp(argv[i], "-appdata") == 0) {
    // Whatever argument follows -appdata is taken as the directory name. Without one, the default
    // name is used and only -appdata is consumed.
    std::string name = i + 1 < argc ? argv[i + 1] : defaultnamed ? TITLE : exe;
    i += i + 1 < argc ? 2 : 1;
    UseWorkingDirectory(Files_ApplicationDataFolder(name.c_str()), true);
  } else if (i < argc && strcmp(argv[i], "-current") == 0) {
    // Resolving "." needs no directory change; only the application-data branches change the
    // process's current directory.
    UseWorkingDirectory(Files_Resolve("."), false);
    ++i;
  } else if (defaultnamed) {
    UseWorkingDirectory(Files_Resolve("."), false);
  } else {
    UseWorkingDirectory(Files_ApplicationDataFolder(exe.c_str()), true);
  }

  // 5. Program title.
  std::string edition = GetMessage("en", 214);
  // GetMessage looks in the working directory first, so step 4 must run before this. An empty
  // catalogue line leaves the bare title.
  s.programname = edition.empty() ? std::string(TITLE) : std::string(TITLE) + " " + edition;
  size_t at = s.programname.find('@');
  if (at != std::string::npos) s.programname.replace(at, 1, "60");
  // The error module gets the bare title at the start of Initialize and the full one only here, so
  // errors raised before this point carry the bare title.
  Errors_SetProgramName(s.programname.c_str());

  // 6. Bytecode files.
  s.bytecodefilename = s.bindir + BYTECODE;
  // The probe only opens and closes the file; its content is not examined here.
  std::string updated = Files_Extend(s.workdir, BYTECODE);
  int fd = -1;
  if (Files_Open(fd, updated.c_str(), O_RDONLY | O_CLOEXEC)) {
    Files_Close(fd);
    s.updatedbytecodefilename = updated;
  }

  // 7. Backend letter.
  if (i < argc && argv[i][0] >= 'A' && argv[i][0] <= 'Z' && argv[i][1] == 0) {
    // Only a single capital letter counts. Subtracting 64 maps 'A' to 1 and 'Z' to 26, which
    // leaves 0 to mean no preference.
    s.preferredbackend = (uint8_t)(argv[i][0] - 64);
    ++i;
  }

  // 8. Memory limit, 9. growth step, 10. parameters.
  if (i >= argc) return true;
  // The window exists only when a memory argument is present, and it lasts to the end of
  // Initialize, covering both number parses.
  ParseWindow window;
  ReadMemoryLimit(window, argv[i]);
  ++i;
  // A growth step is recognized only directly after the memory limit and only by its leading
  // colon; ":50", for example, passes "50" to ReadMemoryChunk.
  if (i < argc && argv[i][0] == ':') {
    ReadMemoryChunk(window, argv[i] + 1);
    ++i;
  }
  // Every remaining argument, keywords such as IMPORT or BLIND included, is kept verbatim as an
  // application parameter.
  for (; i < argc; ++i) s.parameters.emplace_back(argv[i]);
  return true;
}

std::string Setup::WorkingDirectory() { return S().workdir; }
std::string Setup::BinaryDirectory() { return S().bindir; }
std::string Setup::BinaryPath() { return S().binpath; }
std::string Setup::ByteCodeFileName() { return S().bytecodefilename; }
std::string Setup::UpdatedByteCodeFileName() { return S().updatedbytecodefilename; }
std::string Setup::RestoreFileName() { return Files_Extend(S().workdir, "backup.qvd"); }
const char* Setup::ProgramName() { return S().programname.c_str(); }

Natural Setup::ParamCount() { return (Natural)S().parameters.size(); }

String Setup::ParamString(Natural n) {
  const std::vector<std::string>& p = S().parameters;
  // Parameters are numbered from 1 here, so n indexes the vector at n - 1.
  if (n == 0 || n > p.size()) return String();
  return String(p[n - 1].data(), (uint32_t)p[n - 1].size());
}

std::string Setup::AllParameters() {
  std::string all;
  for (const std::string& p : S().parameters) {
    all += p;
    // For parameters "a" and "b" the result is "a\0b\0\0"; with none it is a single NUL byte.
    all += '\0';
  }
  all += '\0';
  return all;
}

Natural Setup::MemoryLimit() {
  if (S().memorylimit != 0) return S().memorylimit;
  // Computed on each call from System_TotalMemory when no explicit limit was set.
  uint64_t mb = System_TotalMemory() / MEMORYPERMB;
  return (Natural)(mb > MAXAUTOMATICLIMIT ? MAXAUTOMATICLIMIT : mb);
}

// Without an explicit step, the growth step equals the explicit limit. When both are absent the
// result is 0, not the automatic limit.
Natural Setup::MemoryChunk() { return S().memorychunk != 0 ? S().memorychunk : S().memorylimit; }
bool Setup::IsMemoryLimitFlexible() { return S().memorylimit == 0; }
uint8_t Setup::PreferredBackend() { return S().preferredbackend; }
bool Setup::Join() { return S().join; }

// Only existence is tested through stat; the file's type and content are not checked.
bool Setup::Restore() {
  struct stat st;
  return stat(RestoreFileName().c_str(), &st) == 0;
}

void Setup::SetByteCodeVersion(int32_t version) { S().bytecodeversion = version; }
int32_t Setup::GetByteCodeVersion() { return S().bytecodeversion; }
void Setup::SetProgramVersion(Natural version) { S().programversion = version; }
Natural Setup::ProgramVersion() { return S().programversion; }

bool Setup::IsLanguageWord(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!isalnum((unsigned char)c) && c != '_' && c != '-') return false;
  return true;
}

std::string Setup::GetMessage(const std::string& word, Natural n) {
  // The word is rejected before any file name is built, so only a messages_<word>.txt file in one
  // of the two directories can be read.
  if (!IsLanguageWord(word) || n == 0) return std::string();
  std::string name = "messages_" + word + ".txt", text;
  // The working directory's catalogue takes precedence over the executable directory's.
  if (!ReadWholeFile(Files_Extend(S().workdir, name.c_str()), text) &&
      !ReadWholeFile(Files_Extend(S().bindir, name.c_str()), text))
    return std::string();
  size_t start = 0;
  // Skips n - 1 newline characters; for n = 3 in "a\nb\nc", start lands on 'c'. Too few lines
  // gives the empty string.
  for (Natural line = 1; line < n; ++line) {
    start = text.find('\n', start);
    if (start == std::string::npos) return std::string();
    ++start;
  }
  // A catalogue ending with a newline has no line after it, so a start equal to the size gives the
  // empty string.
  if (start >= text.size()) return std::string();
  size_t end = text.find('\n', start);
  std::string result = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A trailing carriage return is dropped, so catalogues with CRLF line ends give the same text.
  if (!result.empty() && result.back() == '\r') result.pop_back();
  return result;
}

Natural Setup::VvmClone() {
  Natural word = CAPABILITIES;
  const StartHooks& hooks = Setup_starthooks;
  // startedempty is asked first and wins over startedaftercrash, so at most one of those two bits
  // is set. The bytecode bit is decided independently of both.
  if (hooks.startedempty && hooks.startedempty())
    word |= STARTEDEMPTY;
  else if (hooks.startedaftercrash && hooks.startedaftercrash())
    word |= STARTEDAFTERCRASH;
  if (hooks.bytecodefailed && hooks.bytecodefailed()) word |= WORKINGBYTECODEFAILED;
  return word;
}

void Setup::SetStoreStart(bool (*startedempty)(), bool (*startedaftercrash)()) {
  Setup_starthooks.startedempty = startedempty;
  Setup_starthooks.startedaftercrash = startedaftercrash;
}

void Setup::SetWorkingBytecodeFailed(bool (*failed)()) { Setup_starthooks.bytecodefailed = failed; }

// Unlike UseWorkingDirectory, this neither checks the directory nor changes into it.
void Setup::SetWorkingDirectory(const std::string& directory) {
  S().workdir = directory;
  Errors_SetDirectory(directory);
}
