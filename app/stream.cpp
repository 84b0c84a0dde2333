#include "stream.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tool/tool.h"

namespace Skelvar2 {

namespace {
constexpr std::size_t kWordsPerBlock = 4096;
}  // namespace

int streamDraws(GeneratorId generator, uint32_t seed, uint64_t pcgStream, std::FILE* out) {
  // A reader that closes the pipe is the normal end: the write then fails with
  // EPIPE instead of the signal ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  // The stream needs only the Tool's generators, not the kit: starting Main
  // would print its closing line into the binary output.
  Halvex::Tool tool;
  seedGenerators(tool, seed, pcgStream);
  const WordDraw draw = makeAdapters(tool)[generator].word;

  unsigned char block[kWordsPerBlock * 4];
  while (true) {
    for (std::size_t i = 0; i < kWordsPerBlock; ++i) {
      const uint32_t x = draw();
      block[4 * i] = static_cast<unsigned char>(x);
      block[4 * i + 1] = static_cast<unsigned char>(x >> 8);
      block[4 * i + 2] = static_cast<unsigned char>(x >> 16);
      block[4 * i + 3] = static_cast<unsigned char>(x >> 24);
    }
    errno = 0;
    if (std::fwrite(block, 4, kWordsPerBlock, out) != kWordsPerBlock || std::fflush(out) != 0) {
      if (errno == EPIPE) return 0;
      std::fprintf(stderr, "Skelvar2: cannot write the stream: %s\n",
                   errno != 0 ? std::strerror(errno) : "write error");
      return 1;
    }
  }
}

}  // namespace Skelvar2
