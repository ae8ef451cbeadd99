// The in-process runner: the output goes to a writer into memory and the
// answer comes from memory, as a tool's run takes them.
#include "inprocess.h"

#include <gtest/gtest.h>

#include <string>

#include "common/writer.h"
#include "listing.h"
#include "mipcheck/mipcheck.h"
#include "mipview/mipview.h"
#include "mipwash/mipwash.h"
#include "reference.h"

namespace inprocess {

namespace {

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
	std::vector<const char*> argv;
	argv.push_back(t == tool::mipview ? "mipview" : t == tool::mipwash ? "mipwash" : "mipcheck");
	for (const std::string& a : args)
		argv.push_back(a.c_str());
	argv.push_back(nullptr);
	const int argc = static_cast<int>(argv.size()) - 1;

	memory_writer out(terminal);
	result r;
	switch (t) {
	case tool::mipview:
		r.status = mipview::run(argc, argv.data(), out, files);
		break;
	case tool::mipwash:
	{
		mipwash::text_answers answers(input);
		r.status = mipwash::run(argc, argv.data(), answers, out, files);
		break;
	}
	case tool::mipcheck:
	{
		mipcheck::run_result check = mipcheck::run(argc, argv.data(), out, files);
		r.status = check.status;
		r.maps = std::move(check.maps);
		break;
	}
	}
	r.out = std::move(out.text);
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
