// The answers of the question windows, with the values the Windows program's modal results
// had, so that callers written against them compare the same numbers.
#pragma once

namespace ReponseModale {
inline constexpr int Choix1 = 1;  // first of three choices
inline constexpr int Annuler = 2; // cancel button, Escape or the title bar's close box
inline constexpr int Choix3 = 3;  // second of three choices
inline constexpr int Choix5 = 5;  // third of three choices
inline constexpr int Oui = 6;
inline constexpr int Non = 7;
} // namespace ReponseModale
