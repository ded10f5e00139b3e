// The watch service: which data segments read which files, the file-system
// watcher that reports their changes, and the rescans that mark those
// segments changed; also the module's hooks in the shell's phases.
#include "persist/lfwatch.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>

#include "error/errors.h"
#include "persist/lfdir.h"
#include "persist/lowfile.h"
#include "util/startup.h"

namespace {

QFileSystemWatcher* LowFile_watcher = nullptr;
QHash<QString, QSet<unsigned>>* LowFile_watched = nullptr;
Depend_PrimarySegment (*LowFile_segmentread)() = nullptr;
void (*LowFile_changed)(Depend_PrimarySegment segment) = nullptr;

}  // namespace

void LowFile_Watch(const std::string& path) {
  if (!LowFile_watcher) {
    LowFile_watcher = new QFileSystemWatcher();
    LowFile_watched = new QHash<QString, QSet<unsigned>>();
    LowFile_Connect(LowFile_watcher, SIGNAL(fileChanged(QString)), &QFileSystemWatcher::fileChanged,
                    SLOT(Rescan(QString)), &LowFile::RescanOnly);
    LowFile_Connect(LowFile_watcher, SIGNAL(directoryChanged(QString)), &QFileSystemWatcher::directoryChanged,
                    SLOT(Rescan(QString)), &LowFile::RescanOnly);
  }
  // A watch is only made while a value computes, under the engine.
  if (!LowFile_segmentread) AssertFail(ERROR_INTERNAL, "persist/lfwatch", 33);
  unsigned segment = LowFile_segmentread();
  QString key = QString::fromStdString(path);
  auto entry = LowFile_watched->find(key);
  if (entry == LowFile_watched->end()) {
    // A path that cannot be watched (a missing file) keeps its entry: its
    // readers are still recomputed by a rescan of our own changes.
    if (!path.empty()) LowFile_watcher->addPath(key);
    LowFile_watched->insert(key, QSet<unsigned>{segment});
  } else {
    entry->insert(segment);
  }
}

void LowFile::RescanOnly(const QString& path) {
  if (!LowFile_watched) AssertFail(ERROR_INTERNAL, "persist/lfwatch", 45);
  QSet<unsigned> segments = LowFile_watched->take(path);
  if (segments.isEmpty()) return;
  if (!path.isEmpty()) LowFile_watcher->removePath(path);
  if (LowFile_changed)
    for (unsigned segment : segments) LowFile_changed(segment);
}

void LowFile::SetWatchHooks(Depend_PrimarySegment (*segmentread)(),
                            void (*changed)(Depend_PrimarySegment segment)) {
  LowFile_segmentread = segmentread;
  LowFile_changed = changed;
}

void LowFile_Rescan(const char* path) {
  if (LowFile_watcher) LowFile::RescanOnly(QString::fromUtf8(path));
}

void LowFile::Flush() {
  LowFile_DropDirectories();
  delete LowFile_watcher;
  LowFile_watcher = nullptr;
  delete LowFile_watched;
  LowFile_watched = nullptr;
}

void LowFile::Rescan() {
  Flush();
  Startable::StartAll();
}

bool LowFile::Step() { return false; }
void LowFile::ResetHostCache() {}
