// Test support: a program in the test bytecode writer's text form, assembled
// into a bytecode file, the launcher grown into a program, and the head of a
// windowless program.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Assembles text (checked: as the loader would accept it) and writes the
// bytes to path; a failure carries the writer's message or the path it
// could not write, for ASSERT_TRUE.
testing::AssertionResult WriteProgram(const std::string& path, const std::string& text, bool checked = true);

// Replaces the first `from` in a program's text by `to`; a text without it
// fails the test.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to);

// Replaces the binding of a reserved name (its whole line, "bind "name"
// ...") by one to object; a text without it fails the test.
void Rebind(std::string& text, const std::string& name, const std::string& object);
// The same, with the new binding moved to the end of the text, after the
// program's own nodes that object names.
void RebindLast(std::string& text, const std::string& name, const std::string& object);

// The launcher as bytecode version `version`, with nodes added before
// "main", which is bound to main instead of the null method; a non-empty
// idle is bound to "Application_Idle" instead of its null method.
std::string LauncherProgram(int version, const std::string& nodes, const std::string& main,
                            const std::string& idle = "");

// The launcher (version 13, null main) with `holders` added and name bound
// to object there instead of its own binding, if it has one.
std::string LauncherRebound(const std::string& holders, const std::string& name, const std::string& object);

// The objects set-up requires in a windowless program (bytecode version 13)
// whose application record is the one record of a global holder, not
// picturing, with one idle step: `holders` (whole lines) stand between the
// natural and the string holders, `builds` after app_natural. It ends with
// the "Application" column; the program's own nodes follow it.
std::string WindowlessHead(const std::string& holders, const std::string& builds);

// The launcher's item-model names (the "Row" and "Variant" holders, their
// argument pairs and every name set-up requires), for tests that write
// whole programs: after the natural, bool, string and pane holders.
std::string ModelNames();
// The launcher's control and window names (the "Control", "Menu" and
// "Window" holders, the controls' and windows' argument pairs and every
// control and window name set-up requires), for the same tests: after the
// item model's names.
std::string ControlNames();

// The launcher's menu names (the "Menu" holder, its position pair and every
// name set-up requires), for tests that write whole programs: after the
// natural, bool and string holders.
std::string MenuNames();

// The launcher-based program text with "Connectivity" objects that give
// every tier address and port (the network record is the natural 7).
std::string ConnectedProgram(std::string text, const std::string& address, int port);
