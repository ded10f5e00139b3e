// The protocol tracing switch: whether tracing is on, as the run-times that
// report their own changes ask it. The protocol engine installs its answer;
// until then tracing is off.
#pragma once

extern bool (*RunTime_ProtocolVerbose)();
