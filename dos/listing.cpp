// What a search lists of a host directory: the directory read entry by entry with each entry's
// kind, for the name table, and the quick question whether a search would find anything at all,
// which stops at the first entry it would list.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dos/dos.h"
#include "dos/dos_internal.h"
#include "dos/listing.h"

namespace dos {
namespace {

using internal::DirectoryReader;
using internal::EntryKind;
using internal::ListingRead;
using internal::ListingVisit;

// Bytes of directory records asked of the system at a time.
constexpr std::size_t kReadBatchBytes = 64 * 1024;

// How often the watch of a slow listing is called, in milliseconds.
constexpr int kWatchEveryMs = 20;

// The watch of slow listings a program has set; none by default.
struct ListingWatchState {
  ListingWatch watch = nullptr;
  void* context = nullptr;
};

ListingWatchState listing_watch;

// One directory read on a worker thread, shared by the worker and the thread that watches it;
// whichever lets go of it last frees it, so that a worker still waiting on the system after
// its reading was given up holds nothing of the caller's.
struct ListingJob {
  std::mutex lock;                        // guards every field below but entries
  std::condition_variable changed;        // records came, or the reading ended
  std::string directory;                  // the host directory read
  std::string records;                    // entries read and not yet visited: kind, length, name
  bool done = false;                      // the worker has ended
  bool cannot_open = false;               // the directory could not be opened
  bool failed = false;                    // a read failed
  bool given_up = false;                  // the caller stopped waiting: the worker ends at once
  std::atomic<std::uint64_t> entries{0};  // entries read so far
};

// The worker: reads the directory batch by batch and hands each batch's entries over as
// records; ends early once the caller has given the reading up.
void RunListingJob(const std::shared_ptr<ListingJob>& job) {
  DirectoryReader reader;
  bool opened = OpenDirectoryReader(job->directory, reader);
  std::string batch;
  bool given_up = false;
  while (opened && !given_up && ReadBatch(reader)) {
    batch.clear();
    std::uint64_t count = 0;
    VisitBatch(reader, [&batch, &count](std::string_view name, EntryKind kind) {
      batch += static_cast<char>(kind);
      batch += static_cast<char>(name.size());
      batch.append(name);
      ++count;
      return true;
    });
    const std::lock_guard<std::mutex> held(job->lock);
    given_up = job->given_up;
    job->records += batch;
    job->entries += count;
    job->changed.notify_one();
  }
  const bool failed = reader.failed;
  CloseDirectoryReader(reader);
  const std::lock_guard<std::mutex> held(job->lock);
  job->cannot_open = !opened;
  job->failed = failed;
  job->done = true;
  job->changed.notify_one();
}

// Visits records a worker handed over; false when the visit stopped.
bool VisitRecords(std::string_view records, const ListingVisit& visit) {
  for (std::size_t at = 0; at < records.size();) {
    const auto kind = static_cast<EntryKind>(records[at]);
    const auto length = static_cast<std::uint8_t>(records[at + 1]);
    if (!visit(records.substr(at + 2, length), kind)) return false;
    at += 2 + std::size_t{length};
  }
  return true;
}

}  // namespace

namespace internal {

// Out of line, so that the entries that have a type, nearly all, do not pay for its stack.
__attribute__((noinline)) bool KindByStat(int directory_fd, const char* name, EntryKind& kind) {
  struct stat status;
  if (fstatat(directory_fd, name, &status, 0) != 0) return false;
  kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
         : S_ISDIR(status.st_mode) ? EntryKind::kDirectory
                                   : EntryKind::kSpecial;
  return true;
}

// Out of line, as it runs once for hundreds of entries.
__attribute__((noinline)) bool ReadBatch(DirectoryReader& reader) {
  for (;;) {
    const ssize_t got = getdents64(reader.fd, reader.batch.get(), kReadBatchBytes);
    if (got < 0 && errno == EINTR) continue;
    reader.batch_bytes = got > 0 ? static_cast<std::size_t>(got) : 0;
    reader.failed = got < 0;
    return got > 0;
  }
}

bool OpenDirectoryReader(const std::string& host_directory, DirectoryReader& reader) {
  reader = DirectoryReader{};
  // Non-blocking, so that a FIFO given for a directory can never hold the open up.
  reader.fd = open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (reader.fd < 0) return false;
  // The records are read in large batches straight from the system and walked here, which
  // spares a library call per entry.
  reader.batch = std::make_unique<char[]>(kReadBatchBytes);
  return true;
}

void CloseDirectoryReader(DirectoryReader& reader) {
  if (reader.fd >= 0) close(reader.fd);
  reader = DirectoryReader{};
}

bool ListingWatched() {
  return listing_watch.watch != nullptr;
}

// The caller's side: records are visited as they come, and the watch is called every
// kWatchEveryMs with the entries read so far, however the worker is doing; a watch that says
// no, or a visit that stops, lets the worker go.
ListingRead ReadListingWatched(const std::string& host_directory, const ListingVisit& visit) {
  auto job = std::make_shared<ListingJob>();
  job->directory = host_directory;
  // The worker is born with every signal blocked, so that the program's handlers (the break,
  // a stop, an ending signal) always run on the thread that owns the terminal, never on one
  // that is reading or that a given-up reading has left behind.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread(RunListingJob, job).detach();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  const auto start = std::chrono::steady_clock::now();
  auto next_watch = start + std::chrono::milliseconds(kWatchEveryMs);
  std::string taken;
  std::unique_lock<std::mutex> held(job->lock);
  const auto give_up = [&job, &held](ListingRead read) {
    if (!held.owns_lock()) held.lock();
    job->given_up = true;
    return read;
  };
  for (;;) {
    job->changed.wait_until(held, next_watch,
                            [&job] { return !job->records.empty() || job->done; });
    if (!job->records.empty()) {
      taken.clear();
      taken.swap(job->records);
      held.unlock();
      if (!VisitRecords(taken, visit)) return give_up(ListingRead::kRead);
      held.lock();
    } else if (job->done) {
      if (job->cannot_open) return ListingRead::kCannotOpen;
      return job->failed ? ListingRead::kCutShort : ListingRead::kRead;
    }
    // The watch is due however the records come: also while they come faster than they are
    // visited, so that records always wait.
    const auto now = std::chrono::steady_clock::now();
    if (now < next_watch) continue;
    next_watch = now + std::chrono::milliseconds(kWatchEveryMs);
    const std::uint64_t entries = job->entries.load();
    held.unlock();
    const auto elapsed_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    if (!listing_watch.watch(listing_watch.context, entries, elapsed_ms)) {
      return give_up(ListingRead::kCutShort);
    }
    held.lock();
  }
}

}  // namespace internal

std::uint8_t FindAnyEntry(const std::string& host_directory, std::uint8_t attr) {
  const std::uint8_t request = internal::RequestOf(attr);
  if (internal::AsksForLabelOnly(request)) return kDosNoMoreFiles;
  bool found = false;
  const internal::ListingRead read = internal::ReadListing(
      host_directory, [request, &found](std::string_view name, EntryKind kind) {
        found = internal::Admits(request, internal::ListingAttrOf(kind, name));
        return !found;
      });
  if (found) return kDosOk;
  return read == internal::ListingRead::kRead ? kDosNoMoreFiles : kDosPathNotFound;
}

void SetListingWatch(ListingWatch watch, void* context) {
  listing_watch.watch = watch;
  listing_watch.context = context;
}

}  // namespace dos
