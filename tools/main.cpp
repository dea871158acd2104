// The marrowline command: options, logger, one run, one exit status.
#include <cstdio>
#include <new>
#include <string_view>

#include "tools/logging.h"
#include "tools/options.h"
#include "tools/process_setup.h"
#include "tools/run/run.h"

namespace {

int report_failure(const marrowline::Error& error) {
  const auto report = marrowline::render_failure_report(error);
  std::fwrite(report.data(), 1, report.size(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace marrowline;
  try {
    if (auto ready = tools::prepare_process(); !ready) return report_failure(ready.error());
    auto cli = tools::parse_options(argc, argv);
    if (!cli) return cli.error().status;
    tools::setup_logging(cli->verbose);
    auto done = tools::run(*cli);
    if (done) return 0;
    return report_failure(done.error());
  } catch (const std::bad_alloc&) {
    // The run names the step it was in itself; this catches what fails around it, and needs no
    // memory to say so.
    constexpr std::string_view kReport = "Error: out of memory\n";
    std::fwrite(kReport.data(), 1, kReport.size(), stderr);
    return 1;
  }
}
