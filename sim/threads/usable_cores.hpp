#pragma once

#include <string>

/// The cores a cgroup's CPU limit allows, from the text of its `cpu.max` ("max 100000", or
/// the quota and the period in microseconds, "150000 100000"): the whole cores the quota
/// buys, at least 1; 0 where the text sets no limit.
unsigned coresAllowedBy(const std::string& cpuMax);

/// The cores this process may use: the processors it may run on (a container or taskset
/// may give it fewer than the machine has), and fewer still where its control group limits
/// its CPU time (Linux's cgroup `cpu.max`, or `cpu.cfs_quota_us` in the first version).
/// At least 1.
unsigned usableCores();

/// The processors this process may run on (`allowed` of the `online` ones) with nothing to
/// run, from the text of /proc/loadavg ("0.50 0.60 0.70 3/250 12345", whose fourth field
/// counts the threads runnable now on the whole machine, the reader among them): 0 where
/// the text tells nothing. The text does not say where the others run: they are taken to
/// fill the processors this one may not use first, so a process held to a few cores never
/// counts more idle than it has.
unsigned idleCoresIn(const std::string& loadavg, unsigned online, unsigned allowed);

/// The processors this process may run on with nothing to run at this moment, the caller's
/// own thread aside: where other programs keep every core busy, more threads of this one
/// cannot gain. Where the system does not tell, as many as there are.
unsigned idleCores();
