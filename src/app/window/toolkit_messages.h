#pragma once

// Keeps the toolkit's chatter about the user's set-up off standard error,
// which carries the program's own reports: the warnings about the runtime
// folder ("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to ...", as in a
// root shell; "runtime directory ... is not owned by UID 0", as under sudo -E;
// "wrong permissions on runtime directory ...") and about compose tables
// ("qt.xkb.compose: failed to create compose table", at the first key press
// under a locale that is not UTF-8). Qt goes on after each of them. Every other
// message, the fatal ones above all, is written as before. Called before the
// toolkit starts.
void quieten_toolkit_chatter();
