// The in-process runner: the output and the answer go through temporary
// stdio files, as a tool's run only knows stdio streams.
#include "inprocess.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "common/console.h"
#include "mipcheck/mipcheck.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"

namespace inprocess {

namespace {

// A temporary stdio file, removed when done. Windows' C runtime names its
// temporary files from a counter that every process starts alike, so
// tmpfile fails there when test processes run side by side; a name of our
// own in the temporary folder stands in then.
struct temp_file {
	std::FILE* f = std::tmpfile();
	std::string path;
	temp_file()
	{
		if (!f) {
			std::random_device random;
			path = (std::filesystem::temp_directory_path() /
			        ("miptools-run-" + std::to_string(random()) + std::to_string(random())))
			           .string();
			f = std::fopen(path.c_str(), "w+b");
		}
		if (!f)
			throw std::runtime_error("no temporary file for a run's text");
	}
	~temp_file()
	{
		std::fclose(f);
		if (!path.empty())
			std::remove(path.c_str());
	}
	temp_file(const temp_file&) = delete;
	temp_file& operator=(const temp_file&) = delete;
};

std::string read_all(std::FILE* f)
{
	std::string s;
	std::rewind(f);
	char buf[4096];
	std::size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		s.append(buf, n);
	return s;
}

} // namespace

result run(tool t, const std::vector<std::string>& args, memory_files& files,
           const std::string& input, bool terminal)
{
	temp_file out, in;
	std::fwrite(input.data(), 1, input.size(), in.f);
	std::rewind(in.f);

	std::vector<const char*> argv;
	argv.push_back(t == tool::mipview ? "mipview" : t == tool::mipwash ? "mipwash" : "mipcheck");
	for (const std::string& a : args)
		argv.push_back(a.c_str());
	argv.push_back(nullptr);
	const int argc = static_cast<int>(argv.size()) - 1;

	set_output(out.f, terminal);
	result r;
	switch (t) {
	case tool::mipview:
		r.status = mipview::run(argc, argv.data(), files);
		break;
	case tool::mipwash:
		r.status = mipwash::run(argc, argv.data(), in.f, files);
		break;
	case tool::mipcheck:
		r.status = mipcheck::run(argc, argv.data(), files, &r.maps);
		break;
	}
	set_output(nullptr, false);
	r.out = read_all(out.f);
	return r;
}

} // namespace inprocess
