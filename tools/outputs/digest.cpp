#include "tools/outputs/digest.h"

#include "tools/outputs/whole_file_write.h"

namespace marrowline::tools {

std::string digest_file_name(std::string_view data_name) {
  std::string name(data_name);
  name += ".sha256";
  return name;
}

Result<void> write_digest_file(OutputFile digest, std::string_view digest_text) {
  std::string line(digest_text);
  line += '\n';
  // Written straight to the file, without a buffer; a failed write or close is returned as it is.
  // Its 65 bytes need a block only where the file has none yet, and get it whole or not at all;
  // claimed ahead for each of a whole world's digest files, it slowed a first run by a tenth.
  if (auto written = write_in_place(digest, line, ClaimRoom::kNo); !written) return written;
  return digest.file.close();
}

}  // namespace marrowline::tools
