// The typed-out help: both pages from screen snapshots, the clicks and
// typos from the speaker log and the stream, Esc or space ending the slow
// typing, the pauses, and the parameters that are no help request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/search/program_harness.h"
#include "tests/support/screen_snapshot.h"

namespace vesktest {
namespace {

struct help_row {
  int colour;
  bool pause;
  std::string text;
};

const std::vector<help_row>& help_rows() {
  static const std::vector<help_row> rows = {
      {2, false, ""},
      {10, false, "-=V.E.S.K.=- Cerca Stringa nei File e Taglia fino alla Seguente."},
      {10, false, "Utilita' per archivi di testo, uso libero."},
      {2, false, ""},
      {2, false, "SINTASSI DI LANCIO:"},
      {15, false, "  VESK [StrCerc] [NomeFileJolly] [/U] [/S]"},
      {2, false, ""},
      {2, false, "   Nota: ogni parametro  deve essere nella sua posizione,"},
      {2, false, "   percio', due parametri  non possono  essere  scambiati"},
      {2, false, "   di posto tra loro;  se non si intende attivare uno dei"},
      {2, false, "   due parametri finali,  basta sostituirlo  con qualcosa"},
      {2, false, "   che non sia la definizione del parametro (es: \"-\",\"x\")"},
      {2, false, "   Se mancano dei parametri, verranno chiesti all'utente."},
      {2, false, ""},
      {2, true, "[Premi Un Tasto Per Continuare]"},
      {2, false, "  Dove: [StrCerc] = stringa da ricercare in formato Ascii"},
      {2, false, "            (sostituendo al carattere spazio il car. \"_\"."},
      {2, false, "            Nota: possono essere  inseriti tutti e solo i"},
      {2, false, "            caratteri digitabili da tastiera."},
      {2, false, "        [NomeFileJolly] = nome del (o dei) file in cui si"},
      {2, false, "            ricerchera' la stringa."},
      {2, false, "            Per specificare piu' file, usare i \"caratteri"},
      {2, false, "            jolly\" del DOS \"?\" e \"*\" (vedere manuale Dos)."},
      {2, false, "        [/U] = se attivato (posto a \"/U\" o \"/u\") forzera'"},
      {2, false, "            nella fase di ricerca  della stringa, tutti i"},
      {2, false, "            caratteri (in StrCerc e in cio' che  si legge"},
      {2, false, "            dal file) al corrispondente  maiuscolo: cosi'"},
      {2, false, "            non ci sara' differenza  maiuscole/minuscole."},
      {2, false, "            Se non attivato (qualsiasi  cosa  di diverso),"},
      {2, false, "            si terra' conto della differenza (es:A <> a)."},
      {2, false, "        [/S] = se attivato  forzera' la ricerca  anche ai"},
      {2, false, "            file presenti in tutte le sottodirectory."},
      {2, true, "[Premi Un Tasto Per Terminare]"},
  };
  return rows;
}

const std::string block = "\u2588";

// The screen rows of the help as typed (indent included, trailing blanks off).
std::string shown_row(const help_row& row) {
  return row.pause ? row.text : row.text.empty() ? "" : "       " + row.text;
}

struct help_run {
  program_result result;
  std::vector<testsupport::screen_snapshot> snapshots;
  std::vector<testsupport::speaker_event> speaker;
};

help_run run_help(const std::string& parameter, const std::string& schedule, const std::string& seed = "7") {
  testsupport::temp_dir dir;
  testsupport::temp_dir logs;
  program_run run{{parameter}};
  run.key_schedule = schedule;
  run.seed = seed;
  help_run out;
  out.result = run_vesk(dir, run, logs.path());
  out.snapshots = testsupport::read_snapshots(logs / "screen");
  out.speaker = testsupport::read_speaker_log(logs / "speaker");
  return out;
}

// The tones of the speaker log read back as typed characters: for each
// non-blank character its two clicks, after a typo its buzz before them.
// Gives the indexes (into the typed characters) that had a typo.
::testing::AssertionResult read_clicks(const std::vector<testsupport::speaker_event>& events,
                                       std::vector<std::size_t>& typos) {
  std::vector<unsigned> tones;
  for (const auto& e : events) {
    if (e.hz != 0) tones.push_back(e.hz);
  }
  std::size_t t = 0;
  std::size_t index = 0;
  for (const help_row& row : help_rows()) {
    if (row.pause) continue;
    for (unsigned char c : row.text) {
      const std::size_t here = index++;
      if (c == ' ') continue;
      if (t + 1 < tones.size() && tones[t] == c * 50u && tones[t + 1] == 100u) {
        typos.push_back(here);
        t += 2;
      }
      if (t + 1 >= tones.size() || tones[t] != c * 50u || tones[t + 1] != c * 10u) {
        return ::testing::AssertionFailure()
               << "clicks of '" << c << "' (character " << here << ") not found";
      }
      t += 2;
    }
  }
  if (t != tones.size()) return ::testing::AssertionFailure() << tones.size() - t << " tones left over";
  return ::testing::AssertionSuccess();
}

// The stream of the whole help: every row as type_line writes it, with the
// typo letters (checked to be a-z) where the speaker log put them.
::testing::AssertionResult matches_typed_stream(const std::string& stream,
                                                const std::vector<std::size_t>& typos) {
  std::size_t at = 0;
  std::size_t index = 0;
  std::size_t next_typo = 0;
  auto expect = [&](const std::string& part) {
    if (stream.compare(at, part.size(), part) != 0) return false;
    at += part.size();
    return true;
  };
  std::string blinks_in;
  for (int i = 0; i < 4; ++i) blinks_in += block + " ";
  std::string blinks_out;
  for (int i = 0; i < 10; ++i) blinks_out += block + " ";
  for (const help_row& row : help_rows()) {
    if (row.pause) {
      if (!expect(row.text + "\r")) return ::testing::AssertionFailure() << "pause at " << at;
      continue;
    }
    if (!expect("       ") || (!row.text.empty() && !expect(blinks_in))) {
      return ::testing::AssertionFailure() << "lead-in at " << at;
    }
    for (char c : row.text) {
      if (next_typo < typos.size() && typos[next_typo] == index) {
        ++next_typo;
        if (at >= stream.size() || stream[at] < 'a' || stream[at] > 'z') {
          return ::testing::AssertionFailure() << "typo letter at " << at;
        }
        ++at;
        if (!expect(block)) return ::testing::AssertionFailure() << "block after typo at " << at;
      }
      ++index;
      if (!expect(std::string(1, c) + block)) return ::testing::AssertionFailure() << "character at " << at;
    }
    if (!expect(blinks_out + "\r\n")) return ::testing::AssertionFailure() << "lead-out at " << at;
  }
  if (at != stream.size()) return ::testing::AssertionFailure() << stream.size() - at << " bytes left over";
  return ::testing::AssertionSuccess();
}

std::vector<std::string> page(std::size_t first, std::size_t last) {
  std::vector<std::string> rows;
  for (std::size_t i = first; i <= last; ++i) rows.push_back(shown_row(help_rows()[i]));
  return rows;
}

std::vector<std::string> screen_of(std::vector<std::string> lines) {
  if (lines.size() > 25) lines.erase(lines.begin(), lines.end() - 25);
  lines.resize(25);
  return lines;
}

TEST(VeskHelp, TwoPagesTypedWithClicksAndTypos) {
  const help_run run = run_help("/?", "100000 Enter\n300000 Enter\n");
  EXPECT_EQ(run.result.exit_code, 2);
  ASSERT_EQ(run.snapshots.size(), 3u);

  const testsupport::screen_snapshot& first = run.snapshots[0];
  EXPECT_EQ(first.rows, screen_of(page(0, 14)));
  EXPECT_EQ(first.cursor_x, 1);
  EXPECT_EQ(first.cursor_y, 15);
  EXPECT_EQ(first.attribute_at(8, 2), 0x0a);  // title
  EXPECT_EQ(first.attribute_at(8, 3), 0x0a);  // credit
  EXPECT_EQ(first.attribute_at(8, 5), 0x02);
  EXPECT_EQ(first.attribute_at(8, 6), 0x0f);  // the command line
  EXPECT_EQ(first.attribute_at(8, 8), 0x02);

  // Page two types over the first prompt and scrolls.
  std::vector<std::string> lines = page(0, 13);
  for (const auto& row : page(15, 32)) lines.push_back(row);
  const testsupport::screen_snapshot& second = run.snapshots[1];
  EXPECT_EQ(second.rows, screen_of(lines));
  EXPECT_EQ(second.cursor_y, 25);

  // The end: text mode 3 cleared the screen in the start-up colours.
  const testsupport::screen_snapshot& last = run.snapshots[2];
  EXPECT_EQ(last.rows, screen_of({}));
  EXPECT_EQ(last.attribute_at(1, 1), 0x07);
  EXPECT_EQ(last.attribute_at(80, 25), 0x07);

  std::vector<std::size_t> typos;
  ASSERT_TRUE(read_clicks(run.speaker, typos));
  EXPECT_FALSE(typos.empty());
  EXPECT_TRUE(matches_typed_stream(run.result.output, typos));
  // Row 1 (1.2 s), then the indent and the lead-in of row 2 (0.48 s).
  ASSERT_FALSE(run.speaker.empty());
  EXPECT_EQ(run.speaker.front().ms, 1680);
  EXPECT_EQ(run.speaker.front().hz, unsigned('-') * 50);
}

TEST(VeskHelp, TyposRepeatWithTheSeed) {
  const std::string schedule = "100000 Enter\n300000 Enter\n";
  const help_run a = run_help("?", schedule, "11");
  const help_run b = run_help("?", schedule, "11");
  const help_run c = run_help("?", schedule, "12");
  std::vector<std::size_t> typos_a, typos_b, typos_c;
  ASSERT_TRUE(read_clicks(a.speaker, typos_a));
  ASSERT_TRUE(read_clicks(b.speaker, typos_b));
  ASSERT_TRUE(read_clicks(c.speaker, typos_c));
  EXPECT_EQ(typos_a, typos_b);
  EXPECT_EQ(a.result.output, b.result.output);
  EXPECT_NE(typos_a, typos_c);
  EXPECT_TRUE(matches_typed_stream(c.result.output, typos_c));
}

TEST(VeskHelp, EscOrSpaceTypesTheRestAtOnce) {
  for (const std::string key : {"Esc", "Space"}) {
    // Pressed during row 1, taken by the first character of row 2.
    const help_run run = run_help("?", "1000 " + key + "\n5000 Enter\n6000 Enter\n");
    EXPECT_EQ(run.result.exit_code, 2) << key;
    // One more snapshot: the key read during the typing.
    ASSERT_EQ(run.snapshots.size(), 4u) << key;
    EXPECT_EQ(run.snapshots[2].rows[24], "[Premi Un Tasto Per Terminare]") << key;
    std::vector<std::size_t> typos;
    EXPECT_TRUE(read_clicks(run.speaker, typos)) << key;
    bool page_two = false;
    for (const auto& e : run.speaker) {
      ASSERT_TRUE(e.ms == 1680 || e.ms == 5000) << key << " " << e.ms;
      page_two = page_two || e.ms == 5000;
    }
    EXPECT_TRUE(page_two) << key;
  }
}

TEST(VeskHelp, PauseKeysAndTypeAheadLeaveTheSpeedAlone) {
  // Type-ahead, an extended key included, is taken by the typing, one key
  // per character; Esc at a pause only ends the pause.
  const help_run run = run_help("?", "1000 \"xyz\" Up\n100000 Esc\n300000 Enter\n");
  EXPECT_EQ(run.result.exit_code, 2);
  // Five keys read during the typing (x, y, z and the two codes of Up), two pauses, the end.
  ASSERT_EQ(run.snapshots.size(), 8u);
  std::vector<std::size_t> typos;
  EXPECT_TRUE(read_clicks(run.speaker, typos));
  long first_after_pause = -1;
  for (const auto& e : run.speaker) {
    if (e.ms >= 100000 && first_after_pause < 0) first_after_pause = e.ms;
  }
  ASSERT_GE(first_after_pause, 100000);
  // Page two still types at full length: tens of seconds on the clock.
  EXPECT_GT(run.speaker.back().ms - first_after_pause, 30000);
  long before_pause = 0;
  for (const auto& e : run.speaker) {
    if (e.ms < 100000) before_pause = e.ms;
  }
  EXPECT_GT(before_pause, 30000);
}

TEST(VeskHelp, OnlyQuestionMarkOrSlashQuestionMarkFirstAskForHelp) {
  const std::vector<std::vector<std::string>> not_help = {
      {"-?", "X", "-", "-"}, {"/?x", "X", "-", "-"}, {"ABC", "?", "-", "-"}};
  for (const auto& arguments : not_help) {
    testsupport::temp_dir dir;
    const program_result result = run_vesk(dir, {arguments});
    EXPECT_EQ(result.exit_code, 0) << arguments[0];
    EXPECT_EQ(result.output.rfind(start_screen(), 0), 0u) << arguments[0];
  }
}

// The host's habit: a lone --help or -h writes every row at once (no typing,
// no clicks, no pauses to wait at) with the lines on Linux after them, and
// ends with 0; --version writes the box. With other parameters, --help is a
// search string as any other.
TEST(VeskHelp, HelpAndVersionAsHostToolsHaveThem) {
  std::string help;
  for (const help_row& row : help_rows()) {
    if (!row.pause) help += shown_row(row) + "\r\n";
  }
  help +=
      "         Su Linux: ? e * vanno tra apici, o li espande la shell:\r\n"
      "                   vesk Fattura '*.TXT' - /S\r\n"
      "                   ogni nome di estrazione è seguito da un NUL e le\r\n"
      "                   righe finiscono con CR LF: | tr -d '\\r\\0' li toglie.\r\n";
  std::string box = start_screen();
  box = box.substr(2, box.find("\r\n\r\n    DimBufLet") + 2 - 2);
  for (const std::string parameter : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(parameter);
    testsupport::temp_dir dir;
    testsupport::temp_dir logs;
    const program_result result = run_vesk(dir, {{parameter}}, logs.path());  // no keys at all
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.output, parameter == "--version" ? box : help);
    EXPECT_EQ(testsupport::read_file(logs.path() + "/speaker"), "");
  }

  testsupport::temp_dir dir;
  dir.write("OPZIONI.TXT", "usa --help per aiuto");
  const program_result search = run_vesk(dir, {{"--help", "*.TXT", "-", "-"}});
  EXPECT_EQ(search.exit_code, 0);
  EXPECT_EQ(search.output.rfind(start_screen(), 0), 0u) << search.output;
  EXPECT_EQ(testsupport::read_file(dir / "ESTIRPAT.001"), "--help per aiuto");
}

}  // namespace
}  // namespace vesktest
