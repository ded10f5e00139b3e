// The cipher's fixed value, as a deployment sets it so that it can match
// its servers without a rebuild: the environment variable VYL_CIPHER_FIXED,
// else the file "cipher-fixed" in the application-data folder, which must
// be private to its owner. The value is never shown.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cctype>
#include <cstdlib>
#include <string>

#include "connect/protengine.h"
#include "error/errors.h"
#include "util/crypting.h"

namespace {

// Sixteen hexadecimal digits, an optional 0x before them, spaces around.
bool ParseFixed(std::string text, uint64_t& value) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
  text.erase(0, at);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                        : -1;
    if (d < 0) return false;
    v = v << 4 | uint64_t(d);
  }
  value = v;
  return true;
}

}  // namespace

std::string Protocol_FixedKeyFile() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return std::string();
  return QDir(base).filePath(QStringLiteral("Ostrel/cipher-fixed")).toStdString();
}

uint64_t Protocol_ReadFixedKey() {
  uint64_t value = Crypting_DEFAULTFIXED;
  if (const char* text = std::getenv("VYL_CIPHER_FIXED")) {
    if (ParseFixed(text, value)) return value;
    WriteWarning("VYL_CIPHER_FIXED is not 16 hexadecimal digits: the default cipher value applies");
    return Crypting_DEFAULTFIXED;
  }
  std::string path = Protocol_FixedKeyFile();
  if (path.empty()) return value;
  QFile file(QString::fromStdString(path));
  if (!file.exists()) return value;
  QFileInfo info(file);
  QFileDevice::Permissions loose = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if ((info.permissions() & loose) != 0) {
    WriteWarning("%s can be read by others than its owner: it is ignored, the default cipher value applies",
                 path.c_str());
    return Crypting_DEFAULTFIXED;
  }
  if (!file.open(QIODevice::ReadOnly) || !ParseFixed(file.read(64).toStdString(), value)) {
    WriteWarning("%s does not hold 16 hexadecimal digits: the default cipher value applies", path.c_str());
    return Crypting_DEFAULTFIXED;
  }
  return value;
}
