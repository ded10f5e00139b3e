// The smallest program that launches and idles: every object set-up
// requires, "main" and the idle method doing nothing, and the application
// record the one record of a global holder. For tests and benchmarks.
#pragma once

inline const char TIERWRITER_LAUNCHER[] = R"(version 13
tier "Main"
global: GLOBAL_HOLDER
bool: BOOL_HOLDER
natural: NATURAL_HOLDER
string: STRING_HOLDER
app: GLOBAL_HOLDER
connectivity: FREE_HOLDER "Connectivity"
pane: FREE_HOLDER "Pane"
bind "Application" app
bind "Connectivity" connectivity
bind "Pane" pane
app_natural: BUILD_HOLDER app natural
bind "Tier" (CONSTANT_COLUMN_STRING global string "Main")
bind "Application_Picturing" (CONSTANT_COLUMN_BOOL_TRUE app bool)
bind "Application_PrintRoot" (NULL_COLUMN app pane)
bind "Application_Connectivity" (NULL_COLUMN app connectivity)
bind "Application_Importing" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_Exporting" (CONSTANT_COLUMN_BOOL_FALSE app bool)
bind "Application_IdleSteps" (CONSTANT_COLUMN_NATURAL app natural 1)
bind "Application_LeftMargin" (NULL_COLUMN app natural)
bind "Application_RightMargin" (NULL_COLUMN app natural)
bind "Application_TopMargin" (NULL_COLUMN app natural)
bind "Application_BottomMargin" (NULL_COLUMN app natural)
bind "Application" (SINGLETON_COLUMN string app)
bind "main" (NULL_METHOD global)
bind "Application_Idle" (NULL_METHOD app_natural)
)";
