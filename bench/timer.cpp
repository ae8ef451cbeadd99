// Times two commands against each other for the benchmark: warm-ups, then
// runs alternating A B A B, each with standard input from a file and standard
// output into a file that is emptied before the clock starts. Prints the
// median wall time of each, the median of the pairwise ratios A/B, the same
// for the processor time (user and system), the peak resident memory of each
// (from wait4), the number of warm-ups and every single time, as key-value
// lines. Any run that does not exit with status 0 ends the measurement.
//
// Usage: bench_timer <runs> <warm-ups> <stdin file> <stdout A> <stdout B>
//                    -- <command A...> -- <command B...>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

double seconds_of(const timeval& t)
{
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

sample run_once(std::vector<char*>& argv, const char* in_path, const char* out_path)
{
	const int in = ::open(in_path, O_RDONLY | O_CLOEXEC);
	const int out = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (in < 0 || out < 0) {
		std::perror("bench_timer: open");
		std::exit(1);
	}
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
	int status = 0;
	rusage usage{};
	if (wait4(pid, &status, 0, &usage) != pid) {
		std::perror("bench_timer: wait4");
		std::exit(1);
	}
	clock_gettime(CLOCK_MONOTONIC, &t1);
	posix_spawn_file_actions_destroy(&actions);
	::close(in);
	::close(out);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "bench_timer: %s did not exit with status 0\n", argv[0]);
		std::exit(1);
	}
	return {static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9,
	        seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), usage.ru_maxrss};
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
		std::fprintf(stderr, "usage: %s <runs> <warm-ups> <stdin> <out A> <out B> -- A... -- B...\n",
		             argv[0]);
		return 2;
	}
	const int runs = std::atoi(argv[1]);
	const int warmups = std::atoi(argv[2]);
	const char* in_path = argv[3];
	const char* out_path[2] = {argv[4], argv[5]};
	std::vector<char*> cmd[2];
	int which = -1;
	for (int i = 6; i < argc; i++) {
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
	cmd[0].push_back(nullptr);
	cmd[1].push_back(nullptr);

	for (int i = 0; i < warmups; i++)
		for (int k = 0; k < 2; k++)
			run_once(cmd[k], in_path, out_path[k]);

	std::vector<double> times[2], cpu[2], ratios, cpu_ratios;
	long rss[2] = {0, 0};
	for (int i = 0; i < runs; i++) {
		sample s[2];
		for (int k = 0; k < 2; k++) {
			s[k] = run_once(cmd[k], in_path, out_path[k]);
			times[k].push_back(s[k].seconds);
			cpu[k].push_back(s[k].cpu_seconds);
			rss[k] = std::max(rss[k], s[k].maxrss_kib);
		}
		ratios.push_back(s[0].seconds / s[1].seconds);
		if (s[1].cpu_seconds > 0)
			cpu_ratios.push_back(s[0].cpu_seconds / s[1].cpu_seconds);
	}

	std::printf("a_median %.6f\nb_median %.6f\nratio_median %.4f\n", median(times[0]),
	            median(times[1]), median(ratios));
	std::printf("a_cpu_median %.6f\nb_cpu_median %.6f\ncpu_ratio_median %.4f\n", median(cpu[0]),
	            median(cpu[1]), cpu_ratios.empty() ? 0.0 : median(cpu_ratios));
	std::printf("a_rss_kib %ld\nb_rss_kib %ld\nwarmups %d\n", rss[0], rss[1], warmups);
	for (int k = 0; k < 2; k++) {
		std::printf("%s_times", k == 0 ? "a" : "b");
		for (double t : times[k])
			std::printf(" %.6f", t);
		std::printf("\n");
	}
	return 0;
}
