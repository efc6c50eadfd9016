#include "app/StartUp.h"

std::string UpperCaseArgument(std::string_view argument) {
    std::string upper(argument);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

TSaverMode DecideSaverMode(std::string_view a1) {
    const auto selects = [a1](char letter) {
        return a1.starts_with(letter) ||
               (a1.size() >= 2 && (a1[0] == '/' || a1[0] == '-') && a1[1] == letter);
    };
    if (selects('A')) return smChangePassword;
    if (selects('P')) return smPreview;
    if (selects('C') || a1.empty()) return smConfigure;
    return smRun;
}
