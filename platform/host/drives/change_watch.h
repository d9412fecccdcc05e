// The host's reports of changes to directories read ahead. A thread that
// lists a directory or reads its files before the program asks first puts
// the directory under watch; the program's own call then takes what was
// read only while no change of the directory, or of a file in it, has been
// reported since. One look at the reports costs one host call that does not
// wait, instead of a status call for each file.
//
// What the watch cannot see is left to the caller: a file with more than
// one name can change through a name in another directory, and one mounted
// over its name through the directory it was mounted from.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dos::host {

class change_watch {
 public:
  change_watch();  // without the host's reports every watch fails (-1)
  ~change_watch();
  change_watch(const change_watch&) = delete;
  change_watch& operator=(const change_watch&) = delete;

  // Puts the open directory under watch, or shares the watch it is under:
  // the watch's number, or -1 when it cannot be watched. Any thread.
  int watch(int directory_fd);
  // One user of the watch less; the last ends it (at the next watch, so
  // that the host's work of ending it falls to the thread that lists). The
  // watched directory's descriptor, when given, is closed then too: a close
  // waits its turn at the descriptor table, which the threads take for
  // every file they open. Any thread.
  void release(int number, int directory_fd = -1);
  // True when a change was reported under the watch since it began (or
  // reports were lost meanwhile), for what was read when looks() was
  // read_as_of: as of the last look, taken again first when it began before
  // that reading ended, or the program's thread has had an exchange with
  // the outside since it. The program's thread only.
  bool changed_after(int number, std::uint64_t read_as_of);
  // Looks at the reports begun so far: read by a thread once its reading
  // is over, it tells the looks that came after. Any thread.
  std::uint64_t looks() const { return looks_.load(); }

 private:
  // release with the lock held, without the descriptor.
  void release_locked(int number);
  // A look at the reports: takes every report waiting, without waiting for more.
  void look();
  void take_reports();
  // Whether a change was noted under the watch by the looks so far.
  bool noted(int number);
  // Ends the watches released since the last call, and closes the
  // descriptors released with them (takes the lock).
  void end_released();

  int fd_ = -1;
  int ready_ = -1;  // an epoll set of fd_ alone
  std::mutex lock_;
  std::unordered_map<int, unsigned> users_;  // by watch number
  std::unordered_set<int> changed_;          // watches with a change reported
  std::vector<int> released_;                // watches without users, still to end
  std::vector<int> closing_;                 // descriptors of released directories, still to close
  std::atomic<std::uint64_t> looks_{0};
  std::uint64_t looked_ = 0;            // the number of the program's last look (from 1)
  std::uint64_t contacts_at_look_ = 0;  // the outside_contact count as it ended
};

}  // namespace dos::host
