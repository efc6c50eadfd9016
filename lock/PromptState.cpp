/*
 * Packs a prompt state into one line and unpacks it again. Texts are cleaned before they are
 * joined, so a tab or line break inside one cannot split the line. Only line breaks are restored:
 * "a\tb\nc" comes back as "a b\nc".
 */
#include "lock/PromptState.h"

#include <vector>

namespace {

std::string Field(const std::string& Text) {
    std::string Out = Text;
    for (char& C : Out) {
        if (C == '\t') C = ' ';
        else if (C == '\n') C = '\x1f';
        else if (C == '\r') C = ' ';
    }
    return Out;
}

std::string Text(const std::string& Field) {
    std::string Out = Field;
    for (char& C : Out)
        if (C == '\x1f') C = '\n';
    return Out;
}

} // namespace

std::string EncodePromptState(const TPromptState& State) {
    return Field(State.title) + '\t' + Field(State.problem) + '\t' + Field(State.label) + '\t' +
           Field(State.message) + '\t' + std::to_string(State.dots) + '\n';
}

TPromptState DecodePromptState(const std::string& Line) {
    std::vector<std::string> Fields(1);
    for (const char C : Line) {
        if (C == '\t')
            Fields.emplace_back();
        else
            Fields.back() += C;
    }
    // Exactly five fields from here on, so the indexes below are valid; extra ones are dropped.
    Fields.resize(5);
    TPromptState State;
    State.title = Text(Fields[0]);
    State.problem = Text(Fields[1]);
    State.label = Text(Fields[2]);
    State.message = Text(Fields[3]);
    int Dots = 0;
    for (const char C : Fields[4]) {
        // The size is tested before multiplying, so the number ends at 1000009 at most and cannot
        // overflow; "12x" gives 12, an empty field 0.
        if (C < '0' || C > '9' || Dots > 100000) break;
        Dots = Dots * 10 + (C - '0');
    }
    State.dots = Dots;
    return State;
}

std::string PromptWaitText(int Seconds) {
    return "Odota " + std::to_string(Seconds) + " s ennen seuraavaa yritystä.";
}
