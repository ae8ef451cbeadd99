// dump_runs: runs the three tools in this process over fuzz-format inputs and
// prints everything that a run shows, as text that two builds' copies can be
// compared by with diff. Each input (fuzz/fuzz_input.h: a first byte naming
// the file and asking for faults, then its content) is read as the fuzz
// targets read it, and each run gets a fresh copy of its file, the cleaner
// answered "y\n". The runs of an input: the lister, the cleaner, and the
// checker as text and as JSON, each on the file alone and on its name given
// twice (the second pass meets whatever faults the first left). Per run it
// prints the input's name as given, the run, the exit status, the output's
// length and its bytes escaped, and the file's length, a hash of its bytes
// and which bytes the run changed.
//
// Only inprocess::run's result text and status and the memory files' bytes
// are read, so the program builds against every tree whose tools keep that
// runner. compare_builds.sh builds it against each tree it compares.
//
// Usage: dump_runs FILE... (a folder stands for the files inside it,
// sorted); the listing goes to standard output, exit status 0 unless an
// input could not be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "inprocess.h"

namespace {

// The text with every byte outside printable ASCII written as \xHH and the
// backslash doubled; a line end is written as \n and also ends the line, so
// that diff shows the lines that differ. Each line starts with "| ", which
// keeps the tool's text apart from the listing's own lines.
std::string escaped(const std::string& s)
{
	std::string out = s.empty() ? "" : "| ";
	char hex[8];
	for (std::size_t i = 0; i < s.size(); i++) {
		const char c = s[i];
		const auto b = static_cast<unsigned char>(c);
		if (b == '\n') {
			out += i + 1 < s.size() ? "\\n\n| " : "\\n\n";
		} else if (b == '\\') {
			out += "\\\\";
		} else if (b >= 0x20 && b < 0x7f) {
			out += c;
		} else {
			std::snprintf(hex, sizeof hex, "\\x%02x", b);
			out += hex;
		}
	}
	if (!out.empty() && out.back() != '\n')
		out += '\n';
	return out;
}

// 64-bit FNV-1a: enough to tell two files' bytes apart in a listing.
std::uint64_t hash(const std::vector<unsigned char>& bytes)
{
	std::uint64_t h = 0xcbf29ce484222325u;
	for (const unsigned char b : bytes) {
		h ^= b;
		h *= 0x100000001b3u;
	}
	return h;
}

// The byte ranges (start-end, inclusive) where after differs from before,
// and beyond the shorter of the two.
std::string changes(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after)
{
	std::string out;
	const std::size_t n = std::max(before.size(), after.size());
	for (std::size_t i = 0; i < n;) {
		auto differs = [&](std::size_t k) {
			return k >= before.size() || k >= after.size() || before[k] != after[k];
		};
		if (!differs(i)) {
			i++;
			continue;
		}
		std::size_t j = i;
		while (j + 1 < n && differs(j + 1))
			j++;
		out += " " + std::to_string(i) + "-" + std::to_string(j);
		i = j + 1;
	}
	return out.empty() ? " none" : out;
}

struct tool_run {
	inprocess::tool tool;
	const char* name;   // the run's one-word name in the listing
	const char* option; // a word before the paths, or null
	int times;          // how many times the file's name is given
};

constexpr tool_run runs[] = {
	{inprocess::tool::mipview, "mipview", nullptr, 1},
	{inprocess::tool::mipwash, "mipwash", nullptr, 1},
	{inprocess::tool::mipcheck, "mipcheck", nullptr, 1},
	{inprocess::tool::mipcheck, "mipcheck-json", "--json", 1},
	{inprocess::tool::mipcheck, "mipcheck-twice", nullptr, 2},
	{inprocess::tool::mipcheck, "mipcheck-json-twice", "--json", 2},
};

void dump(const std::string& label, const std::vector<unsigned char>& data)
{
	const fuzz_input::input in = fuzz_input::read(data.data(), data.size());
	std::printf("=== %s\n", label.c_str());
	if (!in.name) {
		std::printf("too short for its request: no run\n");
		return;
	}
	for (const tool_run& t : runs) {
		// The checker's target applies the failing close only along with
		// faults, as the checker opens the file read-only.
		const bool misbehaving = t.tool != inprocess::tool::mipcheck || !in.faults.empty();
		memory_files files = in.files(misbehaving);
		std::vector<std::string> args;
		if (t.option)
			args.emplace_back(t.option);
		args.insert(args.end(), static_cast<std::size_t>(t.times), in.name);
		const inprocess::result r = inprocess::run(t.tool, args, files, "y\n", in.terminal);
		const std::vector<unsigned char>& after = files.at(in.name).bytes;
		std::printf("--- %s %s: status %d, %zu bytes of output\n%s", t.name, in.name, r.status,
		            r.out.size(), escaped(r.out).c_str());
		std::printf("file: %zu bytes, fnv1a %016llx, changed:%s\n", after.size(),
		            static_cast<unsigned long long>(hash(after)), changes(in.content, after).c_str());
	}
}

} // namespace

int main(int argc, char** argv)
{
	std::vector<std::filesystem::path> inputs;
	for (int i = 1; i < argc; i++) {
		const std::filesystem::path p(argv[i]);
		if (std::filesystem::is_directory(p)) {
			std::vector<std::filesystem::path> inside;
			for (const auto& e : std::filesystem::directory_iterator(p))
				if (e.is_regular_file() && e.path().filename().string()[0] != '.')
					inside.push_back(e.path());
			std::sort(inside.begin(), inside.end());
			inputs.insert(inputs.end(), inside.begin(), inside.end());
		} else {
			inputs.push_back(p);
		}
	}
	int status = 0;
	for (const auto& p : inputs) {
		std::ifstream f(p, std::ios::binary);
		if (!f) {
			std::fprintf(stderr, "dump_runs: cannot read %s\n", p.string().c_str());
			status = 1;
			continue;
		}
		const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)),
		                                       std::istreambuf_iterator<char>());
		dump(p.string(), bytes);
	}
	std::fflush(stdout);
	return status;
}
