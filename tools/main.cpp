// The marrowline command: options, logger, one run, one exit status.
#include <cstdio>

#include "tools/logging.h"
#include "tools/options.h"
#include "tools/run.h"

int main(int argc, char** argv) {
  using namespace marrowline;
  auto cli = tools::parse_options(argc, argv);
  if (!cli) return cli.error().status;
  tools::setup_logging(cli->verbose);
  auto done = tools::run(*cli);
  if (done) return 0;
  const auto report = render_failure_report(done.error());
  std::fwrite(report.data(), 1, report.size(), stderr);
  return 1;
}
