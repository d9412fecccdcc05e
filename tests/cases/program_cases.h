// Black-box cases of Kelvaro, Tarvek, Orvantel and Brintova that behave the
// same on the host and on DOS: one table, run by the host runner
// (cases_host_test.cpp) and by the DOSBox runner (tests/dos), which also
// compares every DOS screen with the host's screen of the same case.
//
// Every case runs in its own directory C:\<id> (plus start, below it) of a
// drive C built from files; names are 8.3 and upper case, as DOS has them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/cases/kelvaro_screens.h"

namespace programcases {

struct fixture_file {
  std::string path;  // relative to the case directory; ending in "/" for a directory
  std::string content;
  // A program: on DOS these bytes (a .COM), on the host a shell script.
  std::string dos_program;
};

struct program_case {
  std::string id;       // 8.3-safe, the case directory's name
  std::string program;  // vesk, Kelvaro, Tarvek, Orvantel or Brintova
  std::vector<fixture_file> files;
  std::string start;  // directory below the case directory to start in ("" = the case directory)
  std::vector<std::string> arguments;
  std::string keys;  // a key schedule (DOSHOST_KEYS format), "" for none
  int exit_code = 0;
  // The rows of the last screen, up to the last one that is not empty.
  std::vector<std::string> screen;
  bool standard_output = false;  // the program writes to DOS standard output (Kelvaro)
  std::string comspec;           // COMSPEC for this case, "" for the interpreter of the machine
  // DOS only: Ctrl-Break comes with this block read (test hooks), 0 for none.
  int break_at_read = 0;
  // DOS only: calls naming a path on this drive meet this critical error
  // (test hooks: drive letter and number, as "A2"), "" for none.
  std::string critical_error;
  // DOS only: the start's CPU check takes the path of a CPU older than the
  // 386 (test hooks; DOSBox emulates none).
  bool old_cpu = false;
  // Why the case cannot hold for the Windows programs under Wine, "" when it holds.
  std::string not_on_windows;
};

// A .COM program that writes "ciao" and a line end and ends with 0; on the
// host, a script that does the same.
inline const std::string hello_com =
    std::string("\xB4\x09\xBA\x0C\x01\xCD\x21\xB8\x00\x4C\xCD\x21", 12) + "ciao\r\n$";
inline const std::string hello_script = "#!/bin/sh\nprintf 'ciao\\r\\n'\n";

// A .COM program that writes its command tail as DOS hands it over, and a
// line end; on the host, a script that writes its arguments the same way.
inline const std::string tail_com = std::string(
                                        "\x8A\x0E\x80\x00\x30\xED\xBA\x81\x00\xBB\x01\x00\xB4\x40\xCD\x21"
                                        "\xBA\x1F\x01\xB9\x02\x00\xB4\x40\xCD\x21\xB8\x00\x4C\xCD\x21",
                                        31) +
                                    "\r\n";
inline const std::string tail_script = "#!/bin/sh\nprintf '%s ' \"$@\"\nprintf '\\r\\n'\n";

// The same as an MZ .EXE program: a 32-byte header (one page of 53 bytes,
// no relocations, 512 bytes of stack past the image) and the code, which
// takes its own segment for DS.
inline const std::string hello_exe = std::string(
                                         "MZ\x35\x00\x01\x00\x00\x00\x02\x00\x20\x00\xFF\xFF\x00\x00\x00\x02"
                                         "\x00\x00\x00\x00\x00\x00\x1C\x00\x00\x00\x00\x00\x00\x00"
                                         "\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x00\x4C\xCD\x21",
                                         46) +
                                     "ciao\r\n$";

inline const std::string tarvek_banner = "*** Tarvek *** un comando in ogni direttorio, versione 1.0";
inline const std::string orvantel_banner = "*** Orvantel *** un comando su ogni disco rigido, versione 1.0";
inline const std::string brintova_banner = "*** Brintova *** un comando su ogni disco floppy, versione 1.0";

// gtest shows a case by its id and program.
inline void PrintTo(const program_case& c, std::ostream* out) {
  *out << c.id << " " << c.program;
}

inline std::vector<fixture_file> kelvaro_files() {
  return {{"CONTO.TXT", "12345", ""},
          {"GRANDE.DAT", std::string(12345, 'x'), ""},
          {"VUOTO.TXT", "", ""},
          {"SOTTO/", "", ""},
          {"SOTTO/DENTRO.TXT", "non contato", ""}};
}

inline std::vector<fixture_file> tree_files() {
  return {{"UNO/", "", ""}, {"UNO/DUE/", "", ""}, {"TRE/", "", ""}, {"TRE/NOTA.TXT", "x", ""}};
}

// n bytes of prose-like filler with pattern written at each offset of at.
inline std::string placed(std::size_t n, const std::string& pattern, const std::vector<std::size_t>& at) {
  static const std::string prose =
      "Nel mezzo del cammin di nostra vita mi ritrovai per una selva oscura.\r\n";
  std::string s;
  while (s.size() < n) s += prose;
  s.resize(n);
  for (std::size_t a : at) s.replace(a, pattern.size(), pattern);
  return s;
}

// vesk's engine and walk, and its help. Each extraction file is compared
// too (DOS with the host): the 22000- and 33000-byte boundaries, an
// occurrence across each of the first two block ends, failed partial
// matches, ignore-case, names taken before, the walk eight levels deep, a
// missing directory, and the typed help with its keys.
// vesk's start-up screen, from its empty first line to the empty line after
// the hint, and then rows.
inline std::vector<std::string> vesk_screen(const std::vector<std::string>& rows, std::size_t from = 0) {
  std::string horizontal;
  for (int i = 0; i < 39; ++i) horizontal += "\u2500";
  std::vector<std::string> out = {"",
                                  "\u250C" + horizontal + "\u2510",
                                  "\u2502  V.E.S.K.: CERCA STRINGA NEI FILE E   \u2502",
                                  "\u2502            TAGLIA FINO ALLA SEGUENTE  \u2502",
                                  "\u2502              Versione 8.0             \u2502",
                                  "\u2502  Taglia-testi per archivi, uso libero \u2502",
                                  "\u2514" + horizontal + "\u2518",
                                  "",
                                  "    DimBufLet=33000; DimBufScr=22000",
                                  "        (usa \"vesk /?\" per aiuto)",
                                  ""};
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(from));
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

inline std::string arrow(int n) {
  std::string digits = std::to_string(n);
  return "     --> ESTIRPAT." + std::string(3 - digits.size(), '0') + digits;
}

inline std::vector<program_case> vesk_cases() {
  std::vector<std::string> walked = {""};
  std::string shown;
  for (int level = 1; level <= 8; ++level) {
    walked.push_back("- " + shown + "F.TXT");
    walked.push_back(arrow(level));
    shown += "D" + std::to_string(level) + "\\";
  }
  std::vector<std::string> nine = {"", "- BIG.DAT"};
  for (int n = 1; n <= 9; ++n) nine.push_back(arrow(n));
  std::vector<fixture_file> deep;
  std::string dir;
  for (int level = 1; level <= 8; ++level) {
    deep.push_back({dir + "F.TXT", "xAB" + std::to_string(level), ""});
    dir += "D" + std::to_string(level) + "/";
    if (level < 8) deep.push_back({dir, "", ""});
  }
  return {
      {"V01",
       "vesk",
       {{"BIG.DAT",
         placed(70000, "XYZ", {10, 22000, 32998, 33100, 40000, 40002, 50001, 65999, 69997}) + "XYXYZ", ""}},
       "",
       {"XYZ", "BIG.DAT", "-", "-"},
       "",
       0,
       vesk_screen(nine)},
      {"V02",
       "vesk",
       {{"MISTO.TXT", "xxabcyy" + placed(40000, "aBc", {32998, 39000}), ""}},
       "",
       {"abc", "MISTO.TXT", "/U", "-"},
       "",
       0,
       vesk_screen({"", "- MISTO.TXT", arrow(1), arrow(2), arrow(3)})},
      {"V03",
       "vesk",
       {{"ESTIRPAT.001", "uno", ""}, {"ESTIRPAT.003", "tre", ""}, {"DATI.TXT", "ABxABxAB", ""}},
       "",
       {"AB", "DATI.TXT", "-", "-"},
       "",
       0,
       vesk_screen({"", "- DATI.TXT", arrow(2), arrow(4), arrow(5)})},
      {"V04", "vesk", deep, "", {"AB", "F.TXT", "-", "/S"}, "", 0, vesk_screen(walked, 3)},
      {"V05",
       "vesk",
       {},
       "",
       {"AB", "NODIR\\*.*", "-", "-"},
       "",
       0,
       vesk_screen({"Errore Dos N.3: Percorso Non Trovato"})},
      {"V06", "vesk", {}, "", {"/?"}, "0 Space\n10000 Enter\n20000 Enter\n", 2, {}},
      // A plain key and an arrow key are dropped, one per typed character;
      // Esc then types the rest at once.
      {"V07", "vesk", {}, "", {"?"}, "0 \"x\" Left Esc\n10000 Enter\n20000 Enter\n", 2, {}},
  };
}

inline std::vector<program_case> all_cases() {
  const std::string total = "Totale:     3 file,       12.350 byte";
  std::vector<program_case> cases = {
      {"K01", "Kelvaro", kelvaro_files(), "", {}, "", 0, {"", kelvaro_banner, total}, true},
      {"K02",
       "Kelvaro",
       kelvaro_files(),
       "",
       {"/V"},
       "",
       0,
       {"", kelvaro_banner, "  CONTO.TXT                  5", "  GRANDE.DAT            12.345",
        "  VUOTO.TXT                  0", total},
       true},
      {"K03",
       "Kelvaro",
       kelvaro_files(),
       "",
       {"/V", "/D", "/Q"},
       "",
       0,
       {"", "  CONTO.TXT                  5", "  GRANDE.DAT            12.345",
        "  VUOTO.TXT                  0",
        "C:\\K03                                 3 file,       12.350 byte"},
       true},
      {"K04",
       "Kelvaro",
       kelvaro_files(),
       "SOTTO",
       {"-d", "abc"},
       "",
       0,
       {"", kelvaro_banner, "C:\\K04\\SOTTO                           1 file,           11 byte"},
       true},
      {"K05", "Kelvaro", kelvaro_files(), "", {"/?"}, "", 0, kelvaro_help, true},
      {"K06", "Kelvaro", kelvaro_files(), "", {"/Q", "?"}, "", 0, kelvaro_help, true},
      {"K07",
       "Kelvaro",
       kelvaro_files(),
       "",
       {"/V", "/Z"},
       "",
       2,
       {"", "Kelvaro: parametro errato in posizione 2"},
       true},
      {"K08",
       "Kelvaro",
       kelvaro_files(),
       "",
       {"-"},
       "",
       2,
       {"", "Kelvaro: parametro errato in posizione 1"},
       true},
      {"K09",
       "Kelvaro",
       {{"VUOTA/", "", ""}},
       "VUOTA",
       {"/Verbose"},
       "",
       0,
       {"", kelvaro_banner, "Totale:     0 file,            0 byte"},
       true},

      {"T01",
       "Tarvek",
       tree_files(),
       "",
       {"ECHO", "ciao"},
       "",
       0,
       {tarvek_banner, "      Comando: ECHO", "C:\\T01 ciao", "C:\\T01\\TRE ciao", "C:\\T01\\UNO ciao",
        "C:\\T01\\UNO\\DUE ciao", "         4 DIRETTORI USATI."}},
      {"T02",
       "Tarvek",
       tree_files(),
       "",
       {"/X", "ECHO", "ciao"},
       "",
       0,
       {tarvek_banner, "      Comando: ECHO", "C:\\T02\\TRE ciao", "C:\\T02\\UNO ciao",
        "C:\\T02\\UNO\\DUE ciao", "         3 DIRETTORI USATI."}},
      {"T03",
       "Tarvek",
       {{"UNO/", "", ""}, {"HELLO.COM", hello_script, hello_com}},
       "",
       {"hello"},
       "",
       0,
       {tarvek_banner, "    Programma: C:\\T03\\HELLO.COM", "C:\\T03 ciao", "C:\\T03\\UNO ciao",
        "         2 DIRETTORI USATI."}},
      {"T04",
       "Tarvek",
       tree_files(),
       "",
       {"/Q", "ECHO"},
       "",
       2,
       {tarvek_banner, "Tarvek: parametro errato in posizione 1"}},
      {"T05",
       "Tarvek",
       {{"UNO/", "", ""}, {"HELLO.COM", hello_script, hello_com}},
       "",
       {"/P", "HELLO"},
       "0 \"x\"\n100 Esc\n",
       0,
       {tarvek_banner, "    Programma: C:\\T05\\HELLO.COM", "C:\\T05 ciao", "", "     !INTERRUZIONE UTENTE!",
        "         1 DIRETTORIO USATO."}},
      {"T06",
       "Tarvek",
       {},
       "",
       {},
       "",
       0,
       {tarvek_banner, "", "Sintassi: Tarvek [Parametri] <ComandoDaEseguire..>", "",
        " Cosa fa: esegue il comando passato come parametro su",
        "          ogni SOTTO-DIRETTORIO del disco attuale.", " I [Parametri] (opzionali) per Tarvek sono:",
        "      /P - dopo ogni direttorio si aspetta la pressione di un tasto;",
        "      /X - esclude il direttorio attuale dall'elenco di direttori;"}},
      {"T07",
       "Tarvek",
       {{"HELLO.COM", hello_script, hello_com}},
       "",
       {"/P", "HELLO"},
       "",
       255,
       {tarvek_banner, "    Programma: C:\\T07\\HELLO.COM", "C:\\T07 ciao", "", "[premere un tasto]^C"}},
      // Ctrl-C typed at the pause ends the walk with 255.
      {"T08",
       "Tarvek",
       {{"HELLO.COM", hello_script, hello_com}},
       "",
       {"/p", "HELLO"},
       "100 0x03\n",
       255,
       {tarvek_banner, "    Programma: C:\\T08\\HELLO.COM", "C:\\T08 ciao", "", "[premere un tasto]^C"}},
      // An interpreter that is missing: every start fails with DOS error 2, in light red.
      {"T09",
       "Tarvek",
       {{"UNO/", "", ""}},
       "",
       {"ECHO", "ciao"},
       "",
       0,
       {tarvek_banner, "      Comando: ECHO", "C:\\T09 ERRORE #2 -", "C:\\T09\\UNO ERRORE #2 -",
        "         2 DIRETTORI USATI."},
       false,
       "C:\\NOPE.COM"},
      // The program gets the parameters after the command word, each followed by one blank.
      {"T10",
       "Tarvek",
       {{"MOSTRA.COM", tail_script, tail_com}},
       "",
       {"mostra", "Uno", "/p", "x.txt"},
       "",
       0,
       {tarvek_banner, "    Programma: C:\\T10\\MOSTRA.COM", "C:\\T10 Uno /p x.txt",
        "         1 DIRETTORIO USATO."}},
      // A file that is no program is never started: it fails as one that
      // cannot be started (DOS would load it as a program and run its bytes).
      {"T11",
       "Tarvek",
       {{"NOTA.TXT", "solo testo\r\n", ""}},
       "",
       {"NOTA.TXT"},
       "",
       0,
       {tarvek_banner, "    Programma: C:\\T11\\NOTA.TXT", "C:\\T11 ERRORE #5 -",
        "         1 DIRETTORIO USATO."}},
      // An .EXE program starts as a .COM does.
      {"T12",
       "Tarvek",
       {{"SALUTO.EXE", hello_script, hello_exe}},
       "",
       {"SALUTO"},
       "",
       0,
       {tarvek_banner, "    Programma: C:\\T12\\SALUTO.EXE", "C:\\T12 ciao", "         1 DIRETTORIO USATO."}},

      {"O01",
       "Orvantel",
       {},
       "",
       {"ECHO", "ciao"},
       "",
       0,
       {orvantel_banner, "    Comando: ECHO", "C: ciao", "Z: ciao"}},
      {"O02",
       "Orvantel",
       {{"HELLO.COM", hello_script, hello_com}},
       "",
       {"/P", "HELLO"},
       "0 Space\n0 F1\n",
       0,
       {orvantel_banner, "  Programma: C:\\O02\\HELLO.COM", "C: ciao", "[premere un tasto]", "Z: ciao",
        "[premere un tasto]"}},
      {"O03",
       "Orvantel",
       {},
       "",
       {},
       "",
       0,
       {orvantel_banner, "", "Sintassi: Orvantel [/P] <ComandoDaEseguire..>", "",
        " Cosa fa: esegue il comando passato come parametro su",
        "          ogni disco rigido (HARD-DISK) esistente."}},
      {"B01", "Brintova", {}, "", {"ECHO", "ciao"}, "", 0, {brintova_banner, "    Comando: ECHO"}},

      // The seam's probe (tests/dos/probe): what the four programs use little.
      {"P01",
       "Seamprob",
       {{"SUB/", "", ""}},
       "SUB",
       {"PATHS"},
       "",
       0,
       {"expand [C:\\P01\\SUB\\A\\C]", "expand [C:\\X\\Y\\]", "expand [C:\\]", "expand [Z:\\FOO]",
        "expand [C:\\]", "expand [C:\\P01\\SUB\\A\\B\\]", "split [C:\\DIR\\|NAME|.EXT]", "split [|NOTE|]",
        "split [A:|B|.C]", "split [\\SUB\\||.PRO]", "split [||]", "current [C:\\P01\\SUB]", "drive D [D:\\]",
        // The blank between the two codes is not written: a status is pending then.
        "153", "after [C:\\P01\\SUB]"}},
      {"P02",
       "Seamprob",
       {{"UNO.TXT", "12345", ""}, {"DUE/", "", ""}, {"VUOTO", "", ""}},
       "",
       {"LIST"},
       "",
       0,
       {"             .  16       0", "            ..  16       0", "           DUE  16       0",
        "       UNO.TXT   0       5", "         VUOTO   0       0", "end 18", "missing 3"}},
      {"P03",
       "Seamprob",
       {},
       "",
       {"KEYS"},
       "0 \"abc\" Backspace \"d\" Enter\n10 \"xyz\" Esc \"k\" Left Enter F1 Up \"q\"\n",
       0,
       {"abd", "line [abd]", "k", "line [k]", "0 59 0 72 113"}},
      {"P04",
       "Seamprob",
       {},
       "",
       {"SCREEN"},
       "",
       0,
       {"giallo su blu", "", "", "    qu", "", "Aampeggxa", "fine"}},
  };
  for (const program_case& c : vesk_cases()) cases.push_back(c);
  return cases;
}

}  // namespace programcases
