// What Kelvaro shows of itself, as the case table and Kelvaro's own tests
// expect it.
#pragma once

#include <string>
#include <vector>

namespace programcases {

inline const std::string kelvaro_banner = "*** Kelvaro *** file e byte del direttorio, versione 1.0";

// Kelvaro's help, row by row as it shows it.
inline const std::vector<std::string> kelvaro_help = {
    "",
    kelvaro_banner,
    "",
    "Sintassi: Kelvaro [/V]",
    "",
    " Cosa fa: stampa una statistica dei file contenuti",
    "          nel direttorio attuale.",
    " Opzioni: /V - visualizza tutti i nomi di file",
    "          /D - alla fine stampa il direttorio corrente",
    "          /Q - non stampa la scritta iniziale",
};

}  // namespace programcases
