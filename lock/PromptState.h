#pragma once
// What the lock's prompt shows, as the lock sends it to the prompt's process: one line of text
// per state, the fields apart by tabs (a tab in a text becomes a space, a line break the unit
// separator 0x1F). No typed character ever goes over: only how many there are.

#include <string>

struct TPromptState {
    std::string title;   // the caption
    std::string problem; // why no password can be checked, above the rest; may be empty
    std::string label;   // what to type
    std::string message; // the last answer (wrong password, the wait, the check's messages)
    int dots = 0;        // characters typed

    bool operator==(const TPromptState&) const = default;
};

// The line for `State`, ending in a line break.
std::string EncodePromptState(const TPromptState& State);
// The state of one line (without its line break); fields missing stay empty.
TPromptState DecodePromptState(const std::string& Line);

// The prompt's texts.
inline constexpr char PromptTitle[] = "Näytönsäästäjän salasana";
inline constexpr char PromptOwnLabel[] = "Anna näytönsäästäjän salasana:";
inline constexpr char PromptLoginLabel[] = "Anna kirjautumissalasana:";
inline constexpr char PromptProblemSuffix[] =
    "Salasanaa ei voi tarkistaa, joten näytönsäästäjä pysyy lukittuna.";
inline constexpr char PromptWrongPassword[] = "Väärä salasana.";
inline constexpr char PromptChecking[] = "Tarkistetaan salasanaa...";
// The wait after wrong passwords, with the whole seconds left.
std::string PromptWaitText(int Seconds);
