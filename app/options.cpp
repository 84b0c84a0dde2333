/*
 * Turns argv into an Options value or a one-line error. Parser walks the arguments once, splits a
 * "--name=value" into a name and an inline value, then dispatches on the name. parseUnsigned and
 * parseSeconds store a value only on success. The first error, or --help or --version, ends the
 * walk at once, so later arguments are never read. After the walk, stream mode is refused if any
 * benchmark-only option appeared anywhere on the line.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "generator_set.h"

namespace Skelvar2 {

namespace {

// Upper bounds that keep a typo from starting a run of days or filling memory.
constexpr double kMaxSeconds = 86'400.0;
constexpr uint64_t kMaxRepeat = 100'000;
constexpr uint64_t kMaxQualityRuns = 1'000'000;
constexpr uint64_t kMaxQualityIterations = 1'000'000'000'000ull;

// A whole decimal number in [low, high], nothing else (no sign, no spaces).
bool parseUnsigned(std::string_view text, uint64_t low, uint64_t high, uint64_t& value) {
  // Twenty digits is the length of UINT64_MAX, so longer text cannot fit. Leading zeros are
  // accepted, so "007" gives 7.
  if (text.empty() || text.size() > 20) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Rejects before multiplying. For "18446744073709551616" the last step has result
    // 1844674407370955161 and (UINT64_MAX - 6) / 10 = 1844674407370955160, so the parse fails
    // instead of wrapping.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  // value is left untouched on any failure, so the caller's default survives.
  if (result < low || result > high) return false;
  value = result;
  return true;
}

// A finite decimal number above 0 and at most `high`.
bool parseSeconds(const std::string& text, double high, double& value) {
  // The character filter turns away text that strtod would otherwise accept, such as leading
  // spaces, "inf", "nan" and hex forms. It still lets through an exponent like "2e0".
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const double result = std::strtod(text.c_str(), &end);
  // errno catches an ERANGE result from strtod. The end check rejects trailing text such as
  // "2.5.1", where strtod stops after "2.5".
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  // Zero and negative values such as "-1" pass the filter and are refused here.
  if (!std::isfinite(result) || result <= 0.0 || result > high) return false;
  value = result;
  return true;
}

// Comma-separated names or keys, each at most once.
bool parseGenerators(std::string_view list, std::vector<int>& ids, std::string& error) {
  // ids is cleared, so a repeated --generators replaces the earlier list instead of extending it.
  ids.clear();
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    // An empty item, which comes from an empty list, a trailing comma or ",,", finds no generator
    // and is reported as unknown.
    const int id = findGenerator(item);
    if (id < 0) {
      error = "unknown generator '" + std::string(item) +
              "' (keys: rand, mwc, well, lcg, pcg32, xoshiro256pp, xoroshiro128p)";
      return false;
    }
    // Duplicates are compared by id, so "pcg32,PCG32" counts as listed twice.
    for (int listed : ids) {
      if (listed == id) {
        error = "generator '" + std::string(item) + "' is listed twice";
        return false;
      }
    }
    ids.push_back(id);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// Parser holds the argument array and the index of the argument being read. takeValue can
// therefore consume the following argument, and the loop then skips it. name_, inline_ and
// hasInline_ describe the current argument only and are reset for each one.
class Parser {
 public:
  Parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  ParseResult run() {
    ParseResult result;
    Options& o = result.options;
    bool benchmarkOption = false;  // any option the stream mode does not take
    for (index_ = 1; index_ < argc_; ++index_) {
      std::string_view arg = argv_[index_];
      std::string_view inlineValue;
      hasInline_ = false;
      // Only arguments starting with "--" are split at '='. "-h=1" stays whole and ends up as an
      // unknown option.
      if (arg.starts_with("--")) {
        const std::size_t equals = arg.find('=');
        if (equals != std::string_view::npos) {
          inlineValue = arg.substr(equals + 1);
          arg = arg.substr(0, equals);
          hasInline_ = true;
        }
      }
      name_ = std::string(arg);
      inline_ = std::string(inlineValue);

      // Help and version return at once, so arguments after them are ignored. Any error found
      // before them has already ended the parse.
      if (arg == "--help" || arg == "-h") {
        if (!noValue(result)) return result;
        o.mode = Mode::Help;
        return result;
      }
      if (arg == "--version") {
        if (!noValue(result)) return result;
        o.mode = Mode::Version;
        return result;
      }
      // When an option other than --help and --version is repeated, it overwrites the earlier
      // value, so the last one wins.
      std::string value;
      uint64_t number = 0;
      if (arg == "--seconds") {
        if (!takeValue(value, result)) return result;
        if (!parseSeconds(value, kMaxSeconds, o.seconds))
          return fail(
              result,
              "--seconds needs a number of seconds above 0 and at most 86400, not '" + value + "'");
        benchmarkOption = true;
      } else if (arg == "--repeat") {
        if (!takeValue(value, result)) return result;
        if (!parseUnsigned(value, 1, kMaxRepeat, number))
          return fail(result,
                      "--repeat needs a whole number from 1 to 100000, not '" + value + "'");
        // The bounds checked above fit in 32 bits, so the narrowing cast cannot lose digits.
        o.repeat = static_cast<uint32_t>(number);
        benchmarkOption = true;
      } else if (arg == "--generators") {
        if (!takeValue(value, result)) return result;
        std::string error;
        if (!parseGenerators(value, o.generators, error)) return fail(result, error);
        benchmarkOption = true;
      } else if (arg == "--output-dir") {
        if (!takeValue(value, result)) return result;
        if (value.empty()) return fail(result, "--output-dir needs a folder name");
        o.outputDir = value;
        benchmarkOption = true;
      } else if (arg == "--no-quality") {
        if (!noValue(result)) return result;
        o.quality = false;
        benchmarkOption = true;
      } else if (arg == "--quality-runs") {
        if (!takeValue(value, result)) return result;
        if (!parseUnsigned(value, 1, kMaxQualityRuns, number))
          return fail(result,
                      "--quality-runs needs a whole number from 1 to 1000000, not '" + value + "'");
        o.qualityRuns = static_cast<uint32_t>(number);
        benchmarkOption = true;
      } else if (arg == "--quality-iterations") {
        if (!takeValue(value, result)) return result;
        if (!parseUnsigned(value, 1, kMaxQualityIterations, o.qualityIterations))
          return fail(result, "--quality-iterations needs a whole number from 1 to 10^12, not '" +
                                  value + "'");
        benchmarkOption = true;
      } else if (arg == "--json") {
        if (!takeValue(value, result)) return result;
        if (value.empty()) return fail(result, "--json needs a file name");
        o.jsonPath = value;
        benchmarkOption = true;
      } else if (arg == "--stream") {
        if (!takeValue(value, result)) return result;
        // A list is not accepted here: the whole value must be a single name or key.
        o.streamGenerator = findGenerator(value);
        if (o.streamGenerator < 0)
          return fail(result,
                      "unknown generator '" + value +
                          "' (keys: rand, mwc, well, lcg, pcg32, xoshiro256pp, xoroshiro128p)");
        o.mode = Mode::Stream;
      } else if (arg == "--seed") {
        if (!takeValue(value, result)) return result;
        if (!parseUnsigned(value, 0, UINT32_MAX, number))
          return fail(result,
                      "--seed needs a whole number from 0 to 4294967295, not '" + value + "'");
        o.seed = static_cast<uint32_t>(number);
        o.seedGiven = true;
      } else if (arg.starts_with("-") && arg != "-") {
        return fail(result, "unknown option '" + std::string(argv_[index_]) + "'");
      } else {
        return fail(result, "unexpected argument '" + std::string(arg) + "'");
      }
    }
    // Checked after the loop, so "--repeat 2 --stream pcg32" is refused just as the reverse order
    // is.
    if (o.mode == Mode::Stream && benchmarkOption)
      return fail(result, "--stream takes no other option than --seed");
    return result;
  }

 private:
  static ParseResult& fail(ParseResult& result, std::string error) {
    result.error = std::move(error);
    return result;
  }

  // The option's value: after "=" or the next argument.
  bool takeValue(std::string& value, ParseResult& result) {
    // An empty inline value, as in "--json=", is returned as given and left to the option's own
    // check.
    if (hasInline_) {
      value = inline_;
      return true;
    }
    // The next argument is taken as it stands, even if it starts with "--". For example, "--json
    // --seed 1" makes "--seed" the file name and leaves "1" as an unexpected argument.
    if (index_ + 1 >= argc_) {
      fail(result, "option '" + name_ + "' needs a value");
      return false;
    }
    value = argv_[++index_];
    return true;
  }

  // Flags such as --no-quality refuse an inline value, so "--no-quality=1" is an error.
  bool noValue(ParseResult& result) {
    if (!hasInline_) return true;
    fail(result, "option '" + name_ + "' takes no value");
    return false;
  }

  int argc_;
  const char* const* argv_;
  int index_ = 1;
  std::string name_;
  std::string inline_;
  bool hasInline_ = false;
};

}  // namespace

ParseResult parseOptions(int argc, const char* const* argv) {
  return Parser(argc, argv).run();
}

const char* usageText() {
  return "Usage: Skelvar2 [--seconds S] [--repeat N] [--generators LIST] [--output-dir DIR]\n"
         "                [--no-quality] [--quality-runs R] [--quality-iterations M]\n"
         "                [--json FILE] [--seed N]\n"
         "       Skelvar2 --stream NAME [--seed N]\n"
         "       Skelvar2 --help | --version\n";
}

std::string helpText() {
  return std::string(usageText()) +
         "\n"
         "Benchmarks random number generators: each is drawn for a fixed time and its\n"
         "throughput recorded, an HTML page compares them, and four statistical quality\n"
         "tests run over every generator. Without options it runs all seven generators\n"
         "for 10 seconds each, writes Skelvar2.log and the page to the current folder\n"
         "and runs the quality tests with 20 runs of 10000000 iterations.\n"
         "\n"
         "Options:\n"
         "  --seconds S             seconds of drawing per run, may have decimals (default 10)\n"
         "  --repeat N              runs per generator; the page's fastest, slowest, median\n"
         "                          and standard deviation come from these N runs (default 1)\n"
         "  --generators LIST       comma-separated generators to run, in that order; the\n"
         "                          first is the page's baseline (default: all seven).\n"
         "                          Names as printed or keys: rand, mwc, well, lcg, pcg32,\n"
         "                          xoshiro256pp, xoroshiro128p\n"
         "  --output-dir DIR        folder for Skelvar2.log and the page; created when its\n"
         "                          parent exists (default: the current folder)\n"
         "  --no-quality            skip the quality tests\n"
         "  --quality-runs R        runs per quality test and generator (default 20)\n"
         "  --quality-iterations M  iterations per quality run (default 10000000)\n"
         "  --json FILE             also write every run's figures and every quality\n"
         "                          result to FILE as JSON (schema version 1, see README)\n"
         "  --seed N                seed every generator with N (0 to 4294967295) instead\n"
         "                          of the calendar time; PCG32's stream selector is then 0\n"
         "  --stream NAME           write the generator's 32-bit draws to standard output\n"
         "                          as little-endian binary until the reader stops\n"
         "                          (64-bit generators give their low 32 bits)\n"
         "  --version               print the program's and the kit's version\n"
         "  -h, --help              print this text\n"
         "\n"
         "Options take their value as the next argument or after '=' (--seconds=2).\n"
         "\n"
         "Examples:\n"
         "  Skelvar2 --seconds 2 --repeat 5 --generators pcg32,xoshiro256pp --no-quality\n"
         "  Skelvar2 --stream xoshiro256pp --seed 42 | dieharder -a -g 200\n";
}

}  // namespace Skelvar2
