// The real Skelvar2 binary steered by its options: help and version, refused
// arguments, a short run with every run option (console, log, report and JSON
// agreeing with each other) and the raw stream against reference words.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "json_reader.h"
#include "skelvar2_run_checks.h"

namespace Skelvar2 {
namespace {

namespace fs = std::filesystem;
using testing::JsonReader;
using testing::JsonValue;
using testing::readFile;

// Wraps text in single quotes for the POSIX shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen); for example it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `status` stays -1 unless the shell exited normally, so a run ended by a signal can never match
// an expected exit code.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the binary with `args` in `dir`; its standard output and error are kept
// in files outside `dir`, so `dir` holds only what the program wrote there.
ProgramRun runSkelvar2(const std::vector<std::string>& args, const fs::path& dir) {
  // The capture folder lies outside `dir`, which keeps the empty-folder checks on `dir`
  // meaningful; it is removed again before returning.
  const fs::path capture = Halvex::testing::scratchPath("skelvar2-capture");
  fs::create_directories(capture);
  // Changing into `dir` first makes relative output paths land there, and && keeps the binary from
  // running if the cd fails.
  std::string command = "cd ";
  command += quoted(dir.string());
  command += " && ";
  command += quoted(SKELVAR2_BINARY);
  for (const std::string& arg : args) {
    command += ' ';
    command += quoted(arg);
  }
  command += " >";
  command += quoted((capture / "out").string());
  command += " 2>";
  command += quoted((capture / "err").string());
  ProgramRun run;
  // std::system returns a wait status, not the exit code; WIFEXITED and WEXITSTATUS pull the code
  // out of it.
  const int status = std::system(command.c_str());
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = readFile(capture / "out");
  run.err = readFile(capture / "err");
  fs::remove_all(capture);
  return run;
}

bool isEmptyDirectory(const fs::path& dir) {
  return fs::is_empty(dir);
}

TEST(Skelvar2Options, HelpListsEveryOptionWithItsDefaultAndAnExample) {
  testing::ScratchDirectory dir;
  // Both spellings must print the same required pieces: every option, the defaults, a generator
  // key and the start of the examples, with nothing on standard error.
  for (const char* flag : {"--help", "-h"}) {
    const ProgramRun run = runSkelvar2({flag}, dir.path());
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.err, "") << flag;
    for (const char* option :
         {"--seconds S", "--repeat N", "--generators LIST", "--output-dir DIR", "--no-quality",
          "--quality-runs R", "--quality-iterations M", "--json FILE", "--seed N", "--stream NAME",
          "--version", "--help", "(default 10)", "(default 1)", "(default 20)",
          "(default 10000000)", "xoshiro256pp", "Examples:\n  Skelvar2 --seconds 2"})
      EXPECT_NE(run.out.find(option), std::string::npos) << option;
    // rfind with position 0 only looks for a match at the very start, so this is a starts-with
    // test.
    EXPECT_EQ(run.out.rfind("Usage: Skelvar2 ", 0), 0u);
  }
  EXPECT_TRUE(isEmptyDirectory(dir.path()));
}

TEST(Skelvar2Options, VersionNamesTheProgramAndTheKit) {
  testing::ScratchDirectory dir;
  const ProgramRun run = runSkelvar2({"--version"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("Skelvar2 [0-9]+\\.[0-9]+\\.[0-9]+\nHalvex GDK v[^\n]+\n")))
      << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(isEmptyDirectory(dir.path()));
}

// Every refused command line: exit status 2, one line naming the problem and
// then the usage on standard error, nothing on standard output, no file made.
TEST(Skelvar2Options, BadArgumentsAreRefusedWithOneLineAndTheUsage) {
  testing::ScratchDirectory dir;
  const fs::path aFile = dir.path() / "plain-file";
  // Each case pairs a command line with a fragment that the first error line must contain.
  // Fragments are matched as substrings, so cases whose paths vary, such as the plain file's, only
  // name the fixed part of the message.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"extra"}, "unexpected argument 'extra'"},
      {{"--seconds"}, "option '--seconds' needs a value"},
      {{"--seconds", "0"}, "--seconds needs a number"},
      {{"--seconds", "-1"}, "--seconds needs a number"},
      {{"--seconds", "1e9"}, "--seconds needs a number"},
      {{"--seconds", "nan"}, "--seconds needs a number"},
      {{"--seconds=2x"}, "--seconds needs a number"},
      {{"--repeat", "0"}, "--repeat needs a whole number"},
      {{"--repeat", "1.5"}, "--repeat needs a whole number"},
      {{"--repeat", "99999999999999999999999"}, "--repeat needs a whole number"},
      {{"--quality-runs", "-3"}, "--quality-runs needs a whole number"},
      {{"--quality-iterations", "0"}, "--quality-iterations needs a whole number"},
      {{"--seed", "4294967296"}, "--seed needs a whole number"},
      {{"--no-quality=yes"}, "option '--no-quality' takes no value"},
      {{"--generators", "pcg32,nope"}, "unknown generator 'nope'"},
      {{"--generators", ""}, "unknown generator ''"},
      {{"--generators", "pcg32,"}, "unknown generator ''"},
      {{"--generators", "lcg,LCG (Knuth)"}, "generator 'LCG (Knuth)' is listed twice"},
      {{"--stream", "dice"}, "unknown generator 'dice'"},
      {{"--stream", "pcg32", "--seconds", "1"}, "--stream takes no other option than --seed"},
      {{"--output-dir", "missing/deeper"}, "output folder 'missing/deeper' does not exist"},
      {{"--output-dir", aFile.string()}, "is not a folder"},
      {{"--output-dir", "/proc"}, "output folder '/proc' is not writable"},
      {{"--output-dir", "/proc/halvex-new"}, "output folder '/proc/halvex-new' cannot be created"},
      {{"--json", "no/such/result.json"},
       "folder of the JSON file 'no/such/result.json' does not exist"},
      {{"--json", "/proc/result.json"}, "is not writable"},
      {{"--json", "."}, "JSON file '.' is a folder"},
  };
  for (const auto& [args, error] : cases) {
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    { std::ofstream(aFile) << "x"; }
    const ProgramRun run = runSkelvar2(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::size_t lineEnd = run.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << run.err;
    const std::string first = run.err.substr(0, lineEnd);
    EXPECT_EQ(first.rfind("Skelvar2: ", 0), 0u) << first;
    EXPECT_NE(first.find(error), std::string::npos) << first;
    // Checks that the 16 characters right after the first newline are "Usage: Skelvar2 ", so the
    // usage text follows the single error line directly.
    EXPECT_EQ(run.err.compare(lineEnd + 1, 16, "Usage: Skelvar2 "), 0) << run.err;
    fs::remove(aFile);
    EXPECT_TRUE(isEmptyDirectory(dir.path())) << "a refused run wrote into its folder";
  }
}

// The console's quality lines: test number -> generator name -> {mean, stddev}
// as printed.
using PrintedFigures = std::map<int, std::map<std::string, std::pair<std::string, std::string>>>;

PrintedFigures printedQualityFigures(const std::string& console) {
  // Matches numbered headings. Also requiring " iters]" keeps benchmark lines such as "1.
  // Benchmarking PCG32... Done." from changing the current test number.
  static const std::regex heading("^([1-4])\\. ");
  // Captures the name, mean and deviation, with an optional percent sign; for "  Seq: Avg Bit Freq
  // Diff = 97.916667% (StdDev: 2.083333)" it gives Seq, 97.916667 and 2.083333.
  static const std::regex line("^  (.+): Avg [^=]+= ([0-9.]+)%? \\(StdDev: ([0-9.]+)\\)$");
  PrintedFigures figures;
  int test = 0;
  std::istringstream in(console);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    // `test` stays 0 until the first quality heading, so no line before it is recorded.
    if (std::regex_search(text, m, heading) && text.find(" iters]") != std::string::npos)
      test = std::stoi(m[1]);
    else if (test > 0 && std::regex_match(text, m, line))
      figures[test][m[1]] = {m[2], m[3]};
  }
  return figures;
}

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The report page's table: name -> the six cells as shown.
std::map<std::string, std::vector<std::string>> reportTable(const std::string& page) {
  // A row is a name cell followed by exactly six cells; the six are captured together and then
  // split apart by `cell`.
  static const std::regex row("<tr><td>([^<]*)</td>((?:<td[^>]*>[^<]*</td>){6})</tr>");
  static const std::regex cell("<td[^>]*>([^<]*)</td>");
  std::map<std::string, std::vector<std::string>> table;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator();
       ++it) {
    const std::string cells = (*it)[2];
    // Rows that share a name append to one vector, which then holds more than six cells and fails
    // the later size check.
    std::vector<std::string>& values = table[(*it)[1]];
    for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell);
         c != std::sregex_iterator(); ++c)
      values.push_back((*c)[1]);
  }
  return table;
}

// Mirrors the page's scaling of figures: 2345678 gives "2.35 M", 1500 gives "1.50 K" and 999 gives
// "999.00".
std::string throughputCell(double value) {
  if (value >= 1e6) return printed("%.2f M", value / 1e6);
  if (value >= 1e3) return printed("%.2f K", value / 1e3);
  return printed("%.2f", value);
}

TEST(Skelvar2Options, ShortRunFollowsItsOptionsAndTheJsonMatchesConsoleAndPage) {
  testing::ScratchDirectory dir;
  const ProgramRun run =
      runSkelvar2({"--seconds", "0.05", "--repeat", "3", "--generators", "pcg32,Xoshiro256++,RAND",
                   "--quality-runs", "2", "--quality-iterations=20000", "--output-dir", "out",
                   "--json", "result.json", "--seed", "7"},
                  dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& console = run.out;

  // The console follows the options: the run length and count, the chosen
  // generators in the given order and no other, the quality sizes.
  EXPECT_NE(console.find("Running each algorithm 3 times for approx 0.05 seconds each...\n"
                         "1. Benchmarking PCG32... Done.\n"
                         "2. Benchmarking Xoshiro256++... Done.\n"
                         "3. Benchmarking Standard rand()... Done.\n"
                         "Generating HTML speed report...\n"),
            std::string::npos)
      << console;
  // Generators left out of --generators must not show up anywhere in the console text.
  for (const char* absent : {"LCG", "Tool rand", "Xoroshiro"})
    EXPECT_EQ(console.find(absent), std::string::npos) << absent;
  EXPECT_NE(console.find("\n1. Monte Carlo Pi (2D) [2 runs x 20000 iters]\n"), std::string::npos);
  EXPECT_NE(console.find("\n4. Modulo Bias (mod 3) [2 runs x 20000 iters]\n"), std::string::npos);
  EXPECT_NE(console.find("Success! Report saved to out.\n"), std::string::npos);
  EXPECT_TRUE(
      console.ends_with("JSON result saved to: result.json\n\n[Halvex] Info: GDK closed.\n"))
      << console;

  // Everything lands in the output folder except the JSON file named by path.
  std::vector<std::string> here;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    here.push_back(entry.path().filename());
  std::sort(here.begin(), here.end());
  // The report and log go into "out", while the JSON file, named by a relative path, sits in the
  // working folder.
  EXPECT_EQ(here, (std::vector<std::string>{"out", "result.json"}));
  testing::expectLogAndReport(dir.path() / "out", console);

  JsonValue json;
  ASSERT_TRUE(JsonReader(readFile(dir.path() / "result.json")).parse(json));
  EXPECT_EQ(json["schema"].text, "skelvar2-result");
  EXPECT_EQ(json["schema_version"].number, 1);
  const JsonValue& settings = json["settings"];
  EXPECT_EQ(settings["seconds"].number, 0.05);
  EXPECT_EQ(settings["repeat"].number, 3);
  EXPECT_EQ(settings["seed"].number, 7);
  EXPECT_EQ(settings["pcg_stream"].number, 0);
  EXPECT_EQ(settings["quality_runs"].number, 2);
  EXPECT_EQ(settings["quality_iterations"].number, 20000);
  EXPECT_TRUE(json["report_written"].boolean);

  // Throughput: three runs each, whole batches; the summary is what the page shows.
  fs::path page;
  // The last .html file listed wins; the run is expected to write just one.
  for (const auto& entry : fs::directory_iterator(dir.path() / "out"))
    if (entry.path().extension() == ".html") page = entry.path();
  const auto table = reportTable(readFile(page));
  const std::vector<std::pair<std::string, std::string>> chosen = {
      {"pcg32", "PCG32"}, {"xoshiro256pp", "Xoshiro256++"}, {"rand", "Standard rand()"}};
  const JsonValue& throughput = json["throughput"];
  ASSERT_EQ(throughput.items.size(), chosen.size());
  for (std::size_t g = 0; g < chosen.size(); ++g) {
    const JsonValue& entry = throughput[g];
    SCOPED_TRACE(chosen[g].second);
    EXPECT_EQ(entry["key"].text, chosen[g].first);
    EXPECT_EQ(entry["name"].text, chosen[g].second);
    ASSERT_EQ(entry["runs"].items.size(), 3u);
    double sumOfRates = 0.0;
    for (const JsonValue& r : entry["runs"].items) {
      const double draws = r["draws"].number;
      EXPECT_GT(draws, 0);
      // The draw count is checked to be a whole multiple of one million, since runs draw in whole
      // batches.
      EXPECT_EQ(std::fmod(draws, 1e6), 0.0);
      // Each run lasts at least the requested 0.05 seconds, that is 50 000 000 ns.
      EXPECT_GE(r["elapsed_ns"].number, 50e6);
      // The stored rate must equal draws per nanosecond times 1e9, within a relative tolerance of
      // 1e-12.
      EXPECT_NEAR(r["ops_per_second"].number, draws / r["elapsed_ns"].number * 1e9,
                  r["ops_per_second"].number * 1e-12);
      sumOfRates += r["ops_per_second"].number;
    }
    const double fastest = entry["fastest"].number, slowest = entry["slowest"].number;
    const double average = entry["average"].number, median = entry["median"].number;
    EXPECT_LE(fastest, median);
    EXPECT_LE(median, slowest);
    EXPECT_LE(fastest, average);
    EXPECT_LE(average, slowest);
    EXPECT_GT(entry["stddev"].number, 0.0) << "three runs of a real clock never agree exactly";
    // The timer's own start and stop stamps frame each window closely.
    EXPECT_NEAR(average, sumOfRates / 3, 0.25 * average);
    // The first chosen generator is the page's baseline, and its row name carries that suffix.
    const std::string rowName = chosen[g].second + (g == 0 ? " (baseline)" : "");
    ASSERT_EQ(table.count(rowName), 1u) << rowName;
    const std::vector<std::string>& cells = table.at(rowName);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0], throughputCell(fastest));
    EXPECT_EQ(cells[1], throughputCell(slowest));
    EXPECT_EQ(cells[2], throughputCell(average));
    EXPECT_EQ(cells[3], throughputCell(median));
    EXPECT_EQ(cells[4], throughputCell(entry["stddev"].number));
  }

  // Quality: every run's metric; mean and population deviation of those are
  // the figures the console printed.
  const PrintedFigures figures = printedQualityFigures(console);
  const JsonValue& quality = json["quality"];
  const char* keys[] = {"pi", "sphere", "bit_frequency", "modulo_bias"};
  ASSERT_EQ(quality.items.size(), 4u);
  for (int t = 0; t < 4; ++t) {
    const JsonValue& test = quality[static_cast<std::size_t>(t)];
    SCOPED_TRACE(keys[t]);
    EXPECT_EQ(test["key"].text, keys[t]);
    // The first two tests are printed with eight decimals and the others with six, so values
    // formatted the same way must match the console text exactly.
    const char* format = t < 2 ? "%.8f" : "%.6f";
    ASSERT_EQ(test["results"].items.size(), chosen.size());
    for (std::size_t g = 0; g < chosen.size(); ++g) {
      const JsonValue& result = test["results"][g];
      EXPECT_EQ(result["name"].text, chosen[g].second);
      ASSERT_EQ(result["runs"].items.size(), 2u);
      const double a = result["runs"][0].number, b = result["runs"][1].number;
      EXPECT_NEAR(result["mean"].number, (a + b) / 2, 1e-15);
      // With two runs the population deviation is |a - b| / 2; runs of 1 and 3 give a mean of 2
      // and a deviation of 1.
      EXPECT_NEAR(result["stddev"].number, std::fabs(a - b) / 2, 1e-15);
      const auto& shown = figures.at(t + 1).at(chosen[g].second);
      EXPECT_EQ(printed(format, result["mean"].number), shown.first);
      EXPECT_EQ(printed(format, result["stddev"].number), shown.second);
    }
  }
  // The modulo-bias entry records its modulus, which is 3 as in its heading.
  EXPECT_EQ(quality[3]["modulus"].number, 3);
}

TEST(Skelvar2Options, NoQualityStopsAfterTheReportAndNamesPickGenerators) {
  testing::ScratchDirectory dir;
  const ProgramRun run = runSkelvar2(
      {"--seconds=0.02", "--generators", "Tool randWELL(),lcg", "--no-quality", "--json", "r.json"},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Without --repeat the start line names no run count, and without --output-dir the report goes
  // to the current directory; # marks the places where the masked text varies between runs.
  const std::string expected =
      "---------------------------------------------------------\n"
      "   Random Number Generator Benchmark (Throughput)\n"
      "---------------------------------------------------------\n"
      "Running each algorithm for approx # seconds...\n"
      "1. Benchmarking Tool randWELL()... Done.\n"
      "2. Benchmarking LCG (Knuth)... Done.\n"
      "Generating HTML speed report...\n"
      "[Timer] Creating microbenchmark HTML report 'Random Number Generator Speed Comparison'...\n"
      "[Timer] Microbenchmark report saved to: "
      "Microbench_Random_Number_Generator_Speed_Comparison_#.html\n"
      "Success! Report saved to current directory.\n"
      "\nJSON result saved to: r.json\n"
      "\n[Halvex] Info: GDK closed.\n";
  EXPECT_EQ(testing::maskVaryingParts(run.out), expected);
  JsonValue json;
  ASSERT_TRUE(JsonReader(readFile(dir.path() / "r.json")).parse(json));
  // Even with --no-quality, `quality` is present as an empty array rather than left out.
  EXPECT_FALSE(json["settings"]["quality"].boolean);
  EXPECT_EQ(json["quality"].kind, JsonValue::Array);
  EXPECT_TRUE(json["quality"].items.empty());
  ASSERT_EQ(json["throughput"].items.size(), 2u);
  EXPECT_EQ(json["throughput"][1]["key"].text, "lcg");
  testing::expectLogAndReport(dir.path(), run.out);
}

// The first words of every generator's stream for seed 12345 (PCG32 on stream
// selector 0), from tests/app/generator_reference.py ("stream ..." lines); the
// C library's rand() is taken from the library itself.
TEST(Skelvar2Stream, FixedSeedGivesTheReferenceWordsAndAClosedPipeEndsIt) {
  // The test seeds its own rand() with 12345 to get the words that the binary's rand stream is
  // expected to start with.
  std::srand(12345);
  const uint32_t r0 = static_cast<uint32_t>(std::rand()), r1 = static_cast<uint32_t>(std::rand());
  const uint32_t r2 = static_cast<uint32_t>(std::rand()), r3 = static_cast<uint32_t>(std::rand());
  // Streams can be named by a key or by a display name, as "Xoroshiro128+" shows.
  const std::vector<std::pair<std::string, std::vector<uint32_t>>> cases = {
      {"rand", {r0, r1, r2, r3}},
      {"mwc", {0xf2370371, 0x9ed7b4ec, 0x4b72b17b, 0xbff0ce3e}},
      {"well", {0xd09da85a, 0x468cbbeb, 0xb135f7a9, 0x3e1e7fc2}},
      {"lcg", {0x1c0d57f1, 0x43f04a6e, 0xe2b84105, 0xd5f2e30a}},
      {"pcg32", {0x95b6f38b, 0xceb7e26e, 0xec4f9bd8, 0x13381eb4}},
      {"xoshiro256pp", {0xc3f7c2de, 0x6e7e48ca, 0x02118d46, 0x5d78a421}},
      {"Xoroshiro128+", {0x2c10cedf, 0xeaf00c22, 0x2e5cab7c, 0x101af0e5}},
  };
  const fs::path err = Halvex::testing::scratchPath("stream-err");
  for (const auto& [name, words] : cases) {
    SCOPED_TRACE(name);
    const std::string command = quoted(SKELVAR2_BINARY) + " --stream " + quoted(name) +
                                " --seed 12345 2>" + quoted(err.string());
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned char bytes[16];
    // Reads exactly 16 bytes, that is four 32-bit words, and then closes the pipe while the
    // program is still writing.
    ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, pipe), sizeof bytes);
    // Closing the reader while the program is still writing is the normal end.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(err), "") << "the stream printed a message";
    for (std::size_t i = 0; i < words.size(); ++i) {
      // Assembles each word little-endian, lowest byte first; the top byte is cast to uint32_t
      // before shifting by 24 so the shift is not done on a signed int. Bytes 71 03 37 F2 (hex)
      // give 0xF2370371.
      const uint32_t word = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                            static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
      EXPECT_EQ(word, words[i]) << "word " << i;
    }
  }
  fs::remove(err);
}

TEST(Skelvar2Stream, AnOutputThatFailsOtherwiseIsReportedWithStatus1) {
  // On systems that have /dev/full, every write to it fails with ENOSPC, which gives the
  // device-full message expected below.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  testing::ScratchDirectory dir;
  std::string command = "cd ";
  command += quoted(dir.path().string());
  command += " && ";
  command += quoted(SKELVAR2_BINARY);
  // Only standard output goes to /dev/full; the error text is collected in a file inside the
  // scratch folder and compared as a whole, with exit status 1.
  command += " --stream lcg --seed 1 >/dev/full 2>err";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFile(dir.path() / "err"),
            "Skelvar2: cannot write the stream: No space left on device\n");
}

}  // namespace
}  // namespace Skelvar2
