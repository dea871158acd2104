#pragma once
// The output folder of a run, held open from the moment the run has made it to the run's end.
// Every output is opened relative to that handle, never by its path: a folder renamed, exchanged
// or replaced under its name while the run goes on still receives every output of the run, each
// digest describes the file beside it, and no output lands in a folder that another run holds.
//
// An output is only ever rewritten in place: never through a symbolic or hard link, never into
// something that is not a regular file, never over one of the run's inputs. The checks look at the
// opened descriptor, not at the name, so nothing can be swapped in between the check and the write.

#include <filesystem>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

class OutputFolder {
 public:
  /// Writes into the folder that `handle` holds open (an O_PATH handle will do), shown as `shown`
  /// in messages; no output may be written over one of `inputs`.
  OutputFolder(OpenFile handle, std::filesystem::path shown, std::vector<FileIdentity> inputs = {});

  /// Opens the folder at `path`, following links, without locking it: for a caller that writes
  /// into a folder of its own. A failure is the bare OS error.
  [[nodiscard]] static Result<OutputFolder> open(const std::filesystem::path& path,
                                                 std::vector<FileIdentity> inputs = {});

  /// `name` inside the folder, as messages show it.
  [[nodiscard]] std::filesystem::path path_of(std::string_view name) const { return shown_ / name; }

  enum class Access {
    kWrite,
    /// Also read back, as a manifest is for its digest.
    kReadWrite,
  };

  /// Opens `name` for rewriting in place, creating it (0666 before the umask) when absent; an
  /// existing file keeps its bytes until they are written over. Refuses, changing nothing, a
  /// symbolic link, anything but a regular file, a file with more than one hard link and one of
  /// the inputs. Any other failure gives "{context_verb} {path}" over the OS error. With
  /// `tell_creation`, the result says whether this open made the file.
  [[nodiscard]] Result<OutputFile> open_output(std::string_view name, std::string_view context_verb, Access access,
                                               bool tell_creation = false) const;

  /// Removes `name` while it is still the file `made` that `open_output` created: what a failed
  /// write leaves of a file that was not there before. Anything else under the name stays.
  void remove_made(std::string_view name, const OutputFile& made) const;

 private:
  OpenFile handle_;
  std::filesystem::path shown_;
  /// Ordered by `order_by_identity`.
  std::vector<FileIdentity> inputs_;
};

}  // namespace marrowline::tools
