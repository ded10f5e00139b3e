// The POSIX file layer: retries, short reads, path helpers and the fatal
// complete transfers.
#include "persist/lowfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "support/testdir.h"

namespace {

// Each test works in a temporary folder, where the relative paths below are created.
class LowFileTest : public TempDirTest {};

// Catching SIGUSR1 keeps the signal from ending the process, so that it only interrupts the
// blocked read.
void NoOp(int) {}

TEST_F(LowFileTest, ReadIsRetriedAfterInterruption) {
  // A handler without SA_RESTART makes the blocked read fail with EINTR.
  struct sigaction sa {};
  sa.sa_handler = NoOp;
  sigemptyset(&sa.sa_mask);
  struct sigaction old {};
  // The old action is saved so that it can be restored after the read.
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // pthread_kill sends the signals to this thread, the one blocked in Files_Read, rather than to
  // any thread.
  pthread_t reader = pthread_self();
  std::thread writer([&] {
    // Two signals 100 ms apart arrive before any data, so the read is interrupted twice before
    // "hello" is written and the pipe closed.
    usleep(100000);
    pthread_kill(reader, SIGUSR1);
    usleep(100000);
    pthread_kill(reader, SIGUSR1);
    usleep(50000);
    ASSERT_EQ(write(p[1], "hello", 5), 5);
    close(p[1]);
  });
  // The zeroed buffer ends the 5 bytes with a NUL for EXPECT_STREQ.
  char buf[16] = {};
  // Ten bytes are asked for and the five that arrived are returned. An interruption is not
  // returned as a failure.
  ssize_t got = Files_Read(p[0], buf, 10);
  writer.join();
  close(p[0]);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(got, 5);
  EXPECT_STREQ(buf, "hello");
}

TEST_F(LowFileTest, OpenReadWriteSeekTruncate) {
  int fd = -1;
  EXPECT_FALSE(Files_Open(fd, "missing", O_RDONLY));
  // A failed open leaves fd at -1.
  EXPECT_EQ(fd, -1);
  ASSERT_TRUE(Files_Open(fd, "f", O_RDWR | O_CREAT));
  std::string sixty(60, 'x');
  EXPECT_EQ(Files_Write(fd, sixty.data(), 60), 60);
  // With false the offset counts from the end: 60 after the write, and 10 after truncating while
  // the position is still 60. With true it counts from the start.
  EXPECT_EQ(Files_Seek(fd, 0, false), 60);
  EXPECT_EQ(Files_Seek(fd, 0, true), 0);
  char buf[100];
  EXPECT_EQ(Files_Read(fd, buf, 100), 60);
  EXPECT_TRUE(Files_Truncate(fd, 10));
  EXPECT_EQ(Files_Seek(fd, 0, false), 10);
  EXPECT_TRUE(Files_Close(fd));
  // Reading from fd after Files_Close fails with -1.
  EXPECT_EQ(Files_Read(fd, buf, 1), -1);
  struct stat st;
  ASSERT_EQ(stat("f", &st), 0);
  EXPECT_EQ(st.st_mode & 0002, 0u);  // 0664 before the umask: never world-writable
}

TEST_F(LowFileTest, CompleteTransfers) {
  int fd = -1;
  ASSERT_TRUE(Files_Open(fd, "f", O_RDWR | O_CREAT));
  std::string big(1 << 20, 'a');
  // A 1 MiB transfer must round-trip byte for byte through the complete write and read.
  Files_CompleteWrite(fd, big.data(), big.size());
  Files_Seek(fd, 0, true);
  std::string back(big.size(), 0);
  Files_CompleteRead(fd, back.data(), back.size());
  EXPECT_EQ(back, big);
  Files_Close(fd);
}

TEST_F(LowFileTest, ShortCompleteReadIsFatal) {
  WriteFileText("short", "abc");
  // The child process expects 10 bytes from a 3-byte file and must abort with this error on
  // stderr.
  EXPECT_EXIT(
      {
        int fd = -1;
        Files_Open(fd, "short", O_RDONLY);
        char buf[10];
        Files_CompleteRead(fd, buf, 10);
      },
      testing::KilledBySignal(SIGABRT), "Error #3lo74");
  // A write to descriptor -1 also aborts instead of returning.
  EXPECT_EXIT(Files_CompleteWrite(-1, "x", 1), testing::KilledBySignal(SIGABRT), "Error #3lo95");
}

TEST_F(LowFileTest, PathHelpers) {
  EXPECT_EQ(Files_Extend("/tmp/", "a"), "/tmp/a");
  EXPECT_EQ(Files_Extend("/tmp", "a"), "/tmp/a");
  EXPECT_EQ(Files_Extend("", "a"), "a");
  EXPECT_EQ(Files_FileName("/x/y/"), "");
  EXPECT_EQ(Files_FileName("y"), "y");
  EXPECT_EQ(Files_FileName("/x/y"), "y");
  EXPECT_EQ(Files_Resolve("does/not/exist"), "");
  ASSERT_TRUE(Files_MkDir("d"));
  ASSERT_EQ(symlink("d", "link"), 0);
  // Dir() is resolved too, so any link in the temporary folder's own path is followed on both
  // sides. The link and the "." and ".." parts are followed away.
  EXPECT_EQ(Files_Resolve("link/../d/."), Files_Resolve(Dir().c_str()) + "/d");
}

TEST_F(LowFileTest, DirectoryAndRenameOperations) {
  ASSERT_TRUE(Files_MkDir("d"));
  // Making an existing folder fails, and so does removing a non-empty one.
  EXPECT_FALSE(Files_MkDir("d"));
  WriteFileText("d/f", "1");
  EXPECT_FALSE(Files_RmDir("d"));
  EXPECT_TRUE(Files_Rename("d/f", "g"));
  EXPECT_TRUE(FileExists("g"));
  // Files_Remove also removes an empty directory. Removing g a second time fails because it is
  // already gone.
  EXPECT_TRUE(Files_Remove("d"));  // an empty directory
  EXPECT_TRUE(Files_Remove("g"));
  EXPECT_FALSE(Files_Remove("g"));
  ASSERT_TRUE(Files_MkDir("e"));
  // Changes into e and back, so that e can then be removed from its parent folder.
  EXPECT_TRUE(Files_ChangeDir("e"));
  EXPECT_TRUE(Files_ChangeDir(".."));
  EXPECT_TRUE(Files_RmDir("e"));
}

}  // namespace
