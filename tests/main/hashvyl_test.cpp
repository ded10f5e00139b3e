// The password hash on the real vyl: a windowless program writes the hash
// of constants to a file, which must hold exactly the SHA-1 digests
// sha1sum gives, zero bytes and all.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>
#include <string>

#include "support/program.h"
#include "support/runvyl.h"
#include "support/testdir.h"

namespace {

// The reserved objects the set-up needs, then a main method that appends
// the hash of "12" (its digest holds a zero byte) and of "abc" to
// "out.bin" and ends the run.
const std::string PROGRAM = WindowlessHead("", "string_string: BUILD_HOLDER string string\n") +
                            R"(bind "Application_Idle" (NULL_METHOD app_natural)
name: CONSTANT_COLUMN_STRING global string "out.bin"
create: SYSTEM_METHOD string "LowFile::Create"
write: SYSTEM_METHOD string_string "LowFile::Write"
exit: SYSTEM_METHOD global "Toolkit::Exit"
hashed: DEREFERENCE_METHOD (SELECT_COLUMN string_string (CONSTANT_COLUMN_STRING string string "out.bin") (SYSTEM_COLUMN_CONST string string "Crypting::PasswordHash")) write
bind "main" (SEQUENCE_METHOD [(DEREFERENCE_METHOD name create) (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string "12") hashed) (DEREFERENCE_METHOD (CONSTANT_COLUMN_STRING global string "abc") hashed) (DEREFERENCE_METHOD (SINGLETON_COLUMN string global) exit)])
)";

std::string Sha1sum(const std::string& path) {
  QProcess sum;
  sum.start("/usr/bin/sha1sum", {QString::fromStdString(path)});
  if (!sum.waitForFinished(30000)) return std::string();
  return QByteArray::fromHex(sum.readAllStandardOutput().left(40)).toStdString();
}

class HashVylTest : public TempDirTest {};

TEST_F(HashVylTest, TheHashOfAConstantIsSha1sumsDigest) {
  ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), PROGRAM));
  WriteFileText(PathOf("twelve"), "12");
  WriteFileText(PathOf("abc"), "abc");
  VylRun run = RunVyl(Dir(), {"-current", "0", "BLIND"});
  EXPECT_TRUE(run.exited && run.exitcode == 0) << run.err << run.errorslog;
  std::string twelve = Sha1sum(PathOf("twelve"));
  ASSERT_EQ(twelve.size(), 20u);
  ASSERT_NE(twelve.find('\0'), std::string::npos);
  EXPECT_EQ(ReadFileText(PathOf("out.bin")), twelve + Sha1sum(PathOf("abc")));
}

}  // namespace
