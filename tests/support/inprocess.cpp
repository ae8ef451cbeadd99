// The in-process runner: the output and the answer go through temporary
// stdio files, as a tool's run only knows stdio streams.
#include "inprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#if defined(_WIN32)
#include <process.h>
#define miptools_getpid _getpid
#else
#include <unistd.h>
#define miptools_getpid getpid
#endif

#include "common/output.h"
#include "listing.h"
#include "mipcheck/mipcheck.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"
#include "reference.h"

namespace inprocess {

temp_file::temp_file()
{
	static unsigned serial = 0;
	const std::filesystem::path dir = std::filesystem::temp_directory_path();
	for (int attempt = 0; attempt < 100 && !f; attempt++) {
		path = (dir / ("miptools-run-" + std::to_string(miptools_getpid()) + "-" +
		               std::to_string(serial++)))
		           .string();
		if (!std::filesystem::exists(path))
			f = std::fopen(path.c_str(), "w+b");
	}
	if (!f)
		throw std::runtime_error("no temporary file for a run's text");
}

temp_file::~temp_file()
{
	std::fclose(f);
	std::remove(path.c_str());
}

namespace {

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

// The text that each tool prints before the "*** Processing" line.
const std::string& head_of(tool t)
{
	switch (t) {
	case tool::mipwash:
		return listing::mipwash_prompt;
	case tool::mipview:
		return listing::mipview_banner;
	case tool::mipcheck:
		break;
	}
	return listing::mipcheck_banner;
}

void expect_outcome(const row& r, tool t, const outcome& want)
{
	const bool cleaner = t == tool::mipwash;
	SCOPED_TRACE(cleaner ? "mipwash" : t == tool::mipview ? "mipview" : "mipcheck");
	memory_files files;
	memory_file* file = nullptr;
	if (r.denied)
		files.deny(r.path);
	if (r.data) {
		file = &files.add(r.path, *r.data);
		file->faults = r.faults;
		file->close_fails = r.close_fails;
		file->size_unknown = r.size_unknown;
	}
	const result got = run(t, {r.path}, files, "y\n", r.terminal);

	const std::string head = head_of(t) + listing::processing(r.path);
	bool matched = got.out == head + want.body;
	for (const std::string& other : want.or_body)
		matched = matched || got.out == head + other;
	if (!matched) {
		if (want.or_body.empty())
			EXPECT_EQ(got.out, head + want.body);
		else
			ADD_FAILURE() << "printed\n" << got.out << "\nexpected after the head\n"
			              << want.body << "\nor one of " << want.or_body.size() << " others";
	}
	EXPECT_EQ(got.status, want.status);
	if (!file)
		return;
	// A fault that no transfer met tests nothing: each one of the row's must
	// have been used up, but a write's in the tools that write nothing.
	for (std::size_t i = 0; i < file->faults.size(); i++) {
		const transfer_fault& f = file->faults[i];
		if (f.times > 0 && (cleaner || !f.write))
			ADD_FAILURE() << "fault " << i << " (at " << f.at << ") met no transfer";
	}
	const bytes expected = t == tool::mipcheck ? *r.data
	                       : want.after        ? *want.after
	                       : cleaner           ? reference::washed(*r.data, want.written)
	                                           : *r.data;
	EXPECT_EQ(reference::difference(file->bytes, expected), "") << "in the file's bytes";
	// The checker only reads.
	EXPECT_FALSE(t == tool::mipcheck && file->opened_for_write) << "opened for writing";
}

} // namespace

result run(tool t, const std::vector<std::string>& args, const file_opener& files,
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
	{
		mipcheck::run_result check = mipcheck::run(argc, argv.data(), files);
		r.status = check.status;
		r.maps = std::move(check.maps);
		break;
	}
	}
	set_output(nullptr, false);
	r.out = read_all(out.f);
	return r;
}

void expect_row(const row& r)
{
	if (!r.wash && !r.view && !r.check)
		ADD_FAILURE() << "row " << r.name << " names no tool";
	if (r.wash)
		expect_outcome(r, tool::mipwash, *r.wash);
	if (r.view)
		expect_outcome(r, tool::mipview, *r.view);
	if (r.check)
		expect_outcome(r, tool::mipcheck, *r.check);
}

} // namespace inprocess
