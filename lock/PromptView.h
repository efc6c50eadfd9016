#pragma once
// The pixels of the lock's password prompt, drawn by a process of their own
// (`<this program> -lock-prompt COVER`) into a window that is a child of the lock's cover: no
// window manager manages it, and it is always above the cover. It takes no input at all (the
// lock holds the keyboard and the pointer and keeps what is typed); it reads what to show from
// stdin, a line per state (PromptState.h), writes "window ID" to stdout once its window is
// mapped, and ends when stdin closes.

int RunLockPrompt(int& Argc, char** Argv, unsigned long Cover);
