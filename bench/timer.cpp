// Times two commands against each other for the benchmark: warm-ups, then
// runs alternating A B A B, each with standard input from a file and standard
// output into a file that is emptied before the clock starts. Prints the
// median wall time of each, the median of the pairwise ratios A/B, the same
// for the processor time (user and system), the peak resident memory of each
// (from wait4), the number of warm-ups and every single time, as key-value
// lines. Any run that does not exit with status 0 ends the measurement; with
// --same-status, any status is accepted as long as each process of A exits
// with the status of the process of B in the same place (a checker that
// reports through its status, against a floor that tells the same).
//
// With --each, a run is a round of one process per path listed in the file
// (one path a line), each with the path as its last argument and standard
// input opened afresh; the round's outputs follow each other in the output
// file, and its time is the sum of its processes' times, each from the spawn
// until wait4 returns, so that the timer's own work between them is left out.
//
// Usage: bench_timer <runs> <warm-ups> <stdin file> <stdout A> <stdout B>
//                    [--same-status] [--each <list file>]
//                    -- <command A...> -- <command B...>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct sample {
	double seconds;
	double cpu_seconds; // user and system time of the child
	long maxrss_kib;
};

bool any_status = false; // --same-status

double seconds_of(const timeval& t)
{
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

int open_or_die(const char* path, int flags)
{
	const int fd = ::open(path, flags | O_CLOEXEC, 0644);
	if (fd < 0) {
		std::perror("bench_timer: open");
		std::exit(1);
	}
	return fd;
}

// One process with standard output on the open file out; its exit status
// goes to status.
sample run_process(std::vector<char*>& argv, const char* in_path, int out, int& status)
{
	const int in = open_or_die(in_path, O_RDONLY);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in, 0);
	posix_spawn_file_actions_adddup2(&actions, out, 1);

	timespec t0, t1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	pid_t pid;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
		std::fprintf(stderr, "bench_timer: cannot start %s\n", argv[0]);
		std::exit(1);
	}
	int wait_status = 0;
	rusage usage{};
	if (wait4(pid, &wait_status, 0, &usage) != pid) {
		std::perror("bench_timer: wait4");
		std::exit(1);
	}
	clock_gettime(CLOCK_MONOTONIC, &t1);
	posix_spawn_file_actions_destroy(&actions);
	::close(in);
	if (!WIFEXITED(wait_status)) {
		std::fprintf(stderr, "bench_timer: %s did not exit\n", argv[0]);
		std::exit(1);
	}
	status = WEXITSTATUS(wait_status);
	if (status != 0 && !any_status) {
		std::fprintf(stderr, "bench_timer: %s did not exit with status 0\n", argv[0]);
		std::exit(1);
	}
	return {static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9,
	        seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), usage.ru_maxrss};
}

// One run: the command once, or once per path with the path appended. The
// processes share one open output file, so their outputs follow each other.
// statuses receives each process's exit status, in order.
sample run_once(std::vector<char*>& argv, const std::vector<std::string>& paths,
                const char* in_path, const char* out_path, std::vector<int>& statuses)
{
	const int out = open_or_die(out_path, O_WRONLY | O_CREAT | O_TRUNC);
	sample total{0, 0, 0};
	statuses.assign(paths.empty() ? 1 : paths.size(), 0);
	if (paths.empty()) {
		argv.push_back(nullptr);
		total = run_process(argv, in_path, out, statuses[0]);
		argv.pop_back();
	}
	for (std::size_t i = 0; i < paths.size(); i++) {
		argv.push_back(const_cast<char*>(paths[i].c_str()));
		argv.push_back(nullptr);
		const sample s = run_process(argv, in_path, out, statuses[i]);
		argv.resize(argv.size() - 2);
		total.seconds += s.seconds;
		total.cpu_seconds += s.cpu_seconds;
		total.maxrss_kib = std::max(total.maxrss_kib, s.maxrss_kib);
	}
	::close(out);
	return total;
}

// Both commands of a run exited alike, process by process.
void check_statuses(const std::vector<int> (&statuses)[2], const std::vector<std::string>& paths)
{
	for (std::size_t i = 0; i < statuses[0].size(); i++) {
		if (statuses[0][i] != statuses[1][i]) {
			std::fprintf(stderr, "bench_timer: status %d against the other command's %d%s%s\n",
			             statuses[0][i], statuses[1][i], paths.empty() ? "" : " on ",
			             paths.empty() ? "" : paths[i].c_str());
			std::exit(1);
		}
	}
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	const std::size_t n = v.size();
	return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 9) {
		std::fprintf(stderr,
		             "usage: %s <runs> <warm-ups> <stdin> <out A> <out B> [--same-status]"
		             " [--each <list>] -- A... -- B...\n",
		             argv[0]);
		return 2;
	}
	const int runs = std::atoi(argv[1]);
	const int warmups = std::atoi(argv[2]);
	const char* in_path = argv[3];
	const char* out_path[2] = {argv[4], argv[5]};
	std::vector<char*> cmd[2];
	std::vector<std::string> paths;
	int first = 6;
	if (std::strcmp(argv[first], "--same-status") == 0) {
		any_status = true;
		first++;
	}
	if (first + 1 < argc && std::strcmp(argv[first], "--each") == 0) {
		std::ifstream list(argv[first + 1]);
		for (std::string line; std::getline(list, line);)
			if (!line.empty())
				paths.push_back(line);
		if (paths.empty()) {
			std::fprintf(stderr, "%s: no paths in %s\n", argv[0], argv[first + 1]);
			return 2;
		}
		first += 2;
	}
	int which = -1;
	for (int i = first; i < argc; i++) {
		if (std::strcmp(argv[i], "--") == 0 && which < 1) {
			which++;
			continue;
		}
		if (which >= 0)
			cmd[which].push_back(argv[i]);
	}
	if (runs < 1 || warmups < 0 || cmd[0].empty() || cmd[1].empty()) {
		std::fprintf(stderr, "%s: need runs >= 1 and two commands\n", argv[0]);
		return 2;
	}
	std::vector<int> statuses[2];
	for (int i = 0; i < warmups; i++) {
		for (int k = 0; k < 2; k++)
			run_once(cmd[k], paths, in_path, out_path[k], statuses[k]);
		check_statuses(statuses, paths);
	}

	std::vector<double> times[2], cpu[2], ratios, cpu_ratios;
	long rss[2] = {0, 0};
	for (int i = 0; i < runs; i++) {
		sample s[2];
		for (int k = 0; k < 2; k++) {
			s[k] = run_once(cmd[k], paths, in_path, out_path[k], statuses[k]);
			times[k].push_back(s[k].seconds);
			cpu[k].push_back(s[k].cpu_seconds);
			rss[k] = std::max(rss[k], s[k].maxrss_kib);
		}
		check_statuses(statuses, paths);
		ratios.push_back(s[0].seconds / s[1].seconds);
		if (s[1].cpu_seconds > 0)
			cpu_ratios.push_back(s[0].cpu_seconds / s[1].cpu_seconds);
	}

	std::printf("a_median %.6f\nb_median %.6f\nratio_median %.4f\n", median(times[0]),
	            median(times[1]), median(ratios));
	std::printf("a_cpu_median %.6f\nb_cpu_median %.6f\ncpu_ratio_median %.4f\n", median(cpu[0]),
	            median(cpu[1]), cpu_ratios.empty() ? 0.0 : median(cpu_ratios));
	std::printf("a_rss_kib %ld\nb_rss_kib %ld\nwarmups %d\nprocesses %zu\n", rss[0], rss[1], warmups,
	            paths.empty() ? std::size_t{1} : paths.size());
	for (int k = 0; k < 2; k++) {
		std::printf("%s_times", k == 0 ? "a" : "b");
		for (double t : times[k])
			std::printf(" %.6f", t);
		std::printf("\n");
	}
	return 0;
}
