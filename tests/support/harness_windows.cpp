// Windows implementation of the child-process harness: CreateProcess with
// pipes for standard input and output, the command line quoted so that the
// child's C runtime splits it back into exactly the given arguments, and a
// time limit after which the child is terminated.
#include "harness.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace harness {

namespace {

// Appends one argument as the C runtime's command-line parser reads it back:
// quoted when it is empty or holds blanks or quotes; inside quotes, every
// run of backslashes before a quote (or before the closing quote) doubled.
void append_quoted(std::string& line, const std::string& arg)
{
	if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
		line += arg;
		return;
	}
	line += '"';
	std::size_t backslashes = 0;
	for (char c : arg) {
		if (c == '\\') {
			backslashes++;
			continue;
		}
		if (c == '"')
			line.append(backslashes * 2 + 1, '\\');
		else
			line.append(backslashes, '\\');
		backslashes = 0;
		line += c;
	}
	line.append(backslashes * 2, '\\');
	line += '"';
}

std::string last_error(const char* what)
{
	return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

struct handle {
	HANDLE h = nullptr;
	handle() = default;
	handle(const handle&) = delete;
	handle& operator=(const handle&) = delete;
	~handle() { close(); }
	void close()
	{
		if (h && h != INVALID_HANDLE_VALUE)
			CloseHandle(h);
		h = nullptr;
	}
};

// A pipe whose one end (child_end) the child inherits.
void make_pipe(handle& read_end, handle& write_end, bool child_reads)
{
	SECURITY_ATTRIBUTES sa{};
	sa.nLength = sizeof sa;
	sa.bInheritHandle = TRUE;
	if (!CreatePipe(&read_end.h, &write_end.h, &sa, 1 << 16))
		throw std::runtime_error(last_error("CreatePipe"));
	HANDLE parent_end = child_reads ? write_end.h : read_end.h;
	if (!SetHandleInformation(parent_end, HANDLE_FLAG_INHERIT, 0))
		throw std::runtime_error(last_error("SetHandleInformation"));
}

std::string normalise_line_ends(const std::string& s)
{
	std::string out;
	out.reserve(s.size());
	for (std::size_t i = 0; i < s.size(); i++) {
		if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
			continue;
		out += s[i];
	}
	return out;
}

// Wine touches every page of the buffer that a read is given, so a large
// buffer becomes resident there as it would not on Windows, and it tells a
// child's peak memory only at times once the child has ended. Under wine
// the peak is therefore not reported.
bool under_wine()
{
	const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
	return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The parent's environment block with the variables of `extra` set on top,
// or an empty string for the parent's own. Names are compared without case,
// as Windows compares them.
std::string environment_block(const std::vector<std::pair<std::string, std::string>>& extra)
{
	std::string block;
	if (extra.empty())
		return block;
	const auto same_name = [](const std::string& entry, const std::string& name) {
		if (entry.size() <= name.size() || entry[name.size()] != '=')
			return false;
		for (std::size_t i = 0; i < name.size(); i++)
			if (std::tolower(static_cast<unsigned char>(entry[i])) !=
			    std::tolower(static_cast<unsigned char>(name[i])))
				return false;
		return true;
	};
	char* parent = GetEnvironmentStringsA();
	for (const char* e = parent; e && *e; e += std::strlen(e) + 1) {
		const std::string entry(e);
		if (std::none_of(extra.begin(), extra.end(),
		                 [&](const auto& v) { return same_name(entry, v.first); }))
			block += entry + '\0';
	}
	if (parent)
		FreeEnvironmentStringsA(parent);
	for (const auto& [name, value] : extra)
		block += name + "=" + value + '\0';
	return block + '\0';
}

} // namespace

result run(const std::string& program, const std::vector<std::string>& args,
           const run_options& opt)
{
	if (opt.file_size_limit)
		throw std::runtime_error("a file-size limit needs POSIX; check supports_file_size_limit()");
	if (opt.run_as_uid)
		throw std::runtime_error("running as another user needs POSIX; check is_root()");
	if (opt.address_space_limit)
		throw std::runtime_error("an address-space limit needs POSIX; check supports_address_space_limit()");
	if (opt.stdout_path)
		throw std::runtime_error("standard output to a file needs POSIX");

	std::string line;
	append_quoted(line, program);
	for (const std::string& a : args) {
		line += ' ';
		append_quoted(line, a);
	}

	handle in_read, in_write, out_read, out_write, in_file;
	make_pipe(in_read, in_write, true);
	make_pipe(out_read, out_write, false);
	if (opt.stdin_path) {
		SECURITY_ATTRIBUTES sa{};
		sa.nLength = sizeof sa;
		sa.bInheritHandle = TRUE;
		in_file.h = CreateFileA(opt.stdin_path->c_str(), GENERIC_READ, FILE_SHARE_READ, &sa,
		                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
		if (in_file.h == INVALID_HANDLE_VALUE)
			throw std::runtime_error(last_error("CreateFile") + " for " + *opt.stdin_path);
	}

	STARTUPINFOA si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES;
	si.hStdInput = opt.stdin_path ? in_file.h : in_read.h;
	si.hStdOutput = out_write.h;
	si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	const auto without = [&opt](int fd) {
		return std::find(opt.closed.begin(), opt.closed.end(), fd) != opt.closed.end();
	};
	if (without(0))
		si.hStdInput = nullptr;
	if (without(1))
		si.hStdOutput = nullptr;
	if (without(2))
		si.hStdError = nullptr;
	PROCESS_INFORMATION pi{};
	std::string mutable_line = line;
	std::string environment = environment_block(opt.env);
	// wine now and then fails a start with an internal error (1359) under
	// load; a few more tries tell that apart from a real failure.
	bool started = false;
	for (int attempt = 0; attempt < 5 && !started; attempt++) {
		started = CreateProcessA(program.c_str(), mutable_line.data(), nullptr, nullptr, TRUE,
		                         0, environment.empty() ? nullptr : environment.data(),
		                         nullptr, &si, &pi) != 0;
		if (!started && GetLastError() != ERROR_INTERNAL_ERROR)
			break;
		if (!started)
			Sleep(100);
	}
	if (!started)
		throw std::runtime_error(last_error("CreateProcess") + " for " + line);
	handle process, thread;
	process.h = pi.hProcess;
	thread.h = pi.hThread;
	in_read.close();
	out_write.close();

	// The time limit: a watcher ends the child if it still runs by then.
	// Its end closes the child's ends of both pipes, which ends the reads
	// and writes below.
	std::atomic<bool> timed_out{false};
	std::thread watcher([&process, &opt, &timed_out] {
		DWORD limit = INFINITE;
		if (opt.time_limit.count() > 0)
			limit = static_cast<DWORD>(std::min<long long>(opt.time_limit.count(), INFINITE - 1));
		if (WaitForSingleObject(process.h, limit) == WAIT_TIMEOUT) {
			timed_out = true;
			TerminateProcess(process.h, 128 + 9); // the status of a POSIX SIGKILL
		}
	});

	// Input goes in from a thread of its own, so that a child that answers
	// before it has read everything cannot stall the harness.
	std::thread feeder([&in_write, &opt] {
		std::size_t done = 0;
		while (done < opt.input.size()) {
			DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(opt.input.size() - done, 1 << 16));
			DWORD put = 0;
			if (!WriteFile(in_write.h, opt.input.data() + done, chunk, &put, nullptr) || put == 0)
				break;
			done += put;
		}
		in_write.close();
	});

	result r;
	char buf[65536];
	for (;;) {
		DWORD got = 0;
		if (!ReadFile(out_read.h, buf, sizeof buf, &got, nullptr) || got == 0)
			break;
		r.out.append(buf, got);
	}
	feeder.join();

	WaitForSingleObject(process.h, INFINITE);
	watcher.join();
	r.timed_out = timed_out;
	DWORD code = 0;
	if (!GetExitCodeProcess(process.h, &code))
		throw std::runtime_error(last_error("GetExitCodeProcess"));
	r.status = static_cast<int>(code);
	PROCESS_MEMORY_COUNTERS memory{};
	r.max_rss_kib = -1;
	if (!under_wine() && K32GetProcessMemoryInfo(process.h, &memory, sizeof memory))
		r.max_rss_kib = static_cast<long>(memory.PeakWorkingSetSize / 1024);
	if (opt.stdin_path) {
		LARGE_INTEGER zero{}, at{};
		if (SetFilePointerEx(in_file.h, zero, &at, FILE_CURRENT))
			r.input_consumed = at.QuadPart;
	}
	if (!opt.raw_output)
		r.out = normalise_line_ends(r.out);
	return r;
}

bool is_root()
{
	return false;
}

bool supports_file_size_limit()
{
	return false;
}

bool supports_address_space_limit()
{
	return false;
}

std::vector<std::string> command_line(const std::string& program,
                                      const std::vector<std::string>& args)
{
	std::vector<std::string> words{program};
	words.insert(words.end(), args.begin(), args.end());
	return words;
}

std::optional<unsigned> unprivileged_uid()
{
	return std::nullopt;
}

file_lease::file_lease(const std::string&, bool)
	: refused_("leases are Linux's (F_SETLEASE); Windows' own sharing modes have "
	           "WindowsOpen.FileHeldWithoutSharingIsDenied")
{
}

file_lease::~file_lease() = default;

scratch_dir::scratch_dir()
{
	static std::atomic<unsigned> counter{0};
	const std::filesystem::path base = std::filesystem::temp_directory_path();
	for (int attempt = 0; attempt < 1000; attempt++) {
		const std::string name = "miptools-" + std::to_string(GetCurrentProcessId()) + "-" +
		                         std::to_string(GetTickCount64()) + "-" +
		                         std::to_string(counter++);
		const std::filesystem::path p = base / name;
		std::error_code ec;
		if (std::filesystem::create_directory(p, ec)) {
			root_ = p.string();
			return;
		}
	}
	throw std::runtime_error("cannot create a scratch folder");
}

scratch_dir::~scratch_dir()
{
	std::error_code ec;
	// Read-only files, which some tests make, would stop the removal.
	for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
	     !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
		SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
	std::filesystem::remove_all(root_, ec);
}

std::string scratch_dir::path(const std::string& name) const
{
	return root_ + "\\" + name;
}

} // namespace harness
