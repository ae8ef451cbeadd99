// The checker's flavour of the shared dispatch and its run: the command line,
// each file or folder given in turn, its text or its JSON Lines, and the exit
// status made of what it found for each map.
#include "mipcheck/mipcheck.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "common/messages.h"
#include "common/text_face.h"
#include "mipcheck/json.h"
#include "mipcheck/messages.h"
#include "mipcheck/options.h"
#include "mipcheck/paths.h"
#include "mipcheck/refusal.h"

namespace mipcheck {

const tool_flavour flavour = {
	.name = "MipCheck",
	.mode = open_mode::read,
	.package = {
		.cleaner_reports = false,
		.empty_allocation_fails = false,
	},
};

namespace {

// True when the map is checked and its cleaning predicted whole.
bool fully_told(const map_outcome& o)
{
	return o.checksummed && (o.last == verdict::clean || o.last == verdict::changes);
}

// The file's error as the JSON gives it: none for a close that failed,
// which prints nothing.
std::optional<std::string> file_error(const error& failed)
{
	if (!failed || failed.code == error_code::close_failed)
		return std::nullopt;
	return error_message(failed);
}

// What the run has found so far.
struct tally {
	int worst = 0;
	std::size_t files = 0;
	std::size_t with_status[3] = {};

	void add(int status)
	{
		files++;
		with_status[status]++;
		worst = std::max(worst, status);
	}
};

// A folder given that yields no file to check, or that could not be read
// whole, as its own section.
int report_folder(writer& out, const path_item& item, bool json)
{
	const error failed{item.folder_empty ? error_code::folder_empty : error_code::folder_unreadable};
	if (json) {
		write_file_line(out, {item.path, 2, error_message(failed)});
	} else {
		out.format("*** Processing \"%s\"\n", item.path.c_str());
		out.write("Error: " + error_message(failed) + "\n");
	}
	return 2;
}

int check_file(writer& out, const std::string& path, bool json, const file_opener& files,
               std::vector<map_outcome>& all)
{
	error failed;
	std::vector<map_outcome> outcomes;
	if (json) {
		check_json face(out, path);
		checker check(face);
		quiet_walk walk;
		failed = process_file(path.c_str(), flavour, check, walk, files);
		outcomes = std::move(check.outcomes);
	} else {
		check_text face(out);
		checker check(face);
		walk_text walk(out);
		failed = process_file(path.c_str(), flavour, check, walk, files);
		outcomes = std::move(check.outcomes);
	}
	const int status = file_status(failed, outcomes);
	if (json)
		write_file_line(out, {path, status, file_error(failed)});
	std::move(outcomes.begin(), outcomes.end(), std::back_inserter(all));
	return status;
}

int check_paths(writer& out, const command& cmd, const file_opener& files,
                std::vector<map_outcome>& all)
{
	// JSON Lines are all that a run with --json prints.
	const refusal_scope refusals(cmd.json ? nullptr : &out);
	if (!cmd.json)
		print_banner(out, flavour);
	tally t;
	for (const path_item& item : expand_paths(expand_wildcards(cmd.paths))) {
		if (item.folder_empty || item.unreadable) {
			t.add(report_folder(out, item, cmd.json));
			continue;
		}
		t.add(check_file(out, item.path, cmd.json, files, all));
	}
	if (!cmd.json && t.files > 1)
		out.format("summary: %lu files, status 0: %lu, status 1: %lu, status 2: %lu\n",
		           static_cast<unsigned long>(t.files), static_cast<unsigned long>(t.with_status[0]),
		           static_cast<unsigned long>(t.with_status[1]),
		           static_cast<unsigned long>(t.with_status[2]));
	return t.worst;
}

} // namespace

int file_status(const error& failed, const std::vector<map_outcome>& maps)
{
	if (failed || !std::all_of(maps.begin(), maps.end(), fully_told))
		return 2;
	return std::any_of(maps.begin(), maps.end(),
	                   [](const map_outcome& o) { return o.last == verdict::changes; })
	           ? 1
	           : 0;
}

run_result run(int argc, const char* const* argv, writer& out, const file_opener& files)
{
	const refusal_scope refusals(&out);
	const command cmd = parse_command(argc, argv);
	run_result r;
	switch (cmd.what) {
	case command::action::help:
		out.write(help_text());
		r.status = 0;
		break;
	case command::action::version:
		out.write(version_text());
		r.status = 0;
		break;
	case command::action::usage:
		if (!cmd.json)
			print_banner(out, flavour);
		out.write(usage_text());
		r.status = 2;
		break;
	case command::action::check:
		r.status = check_paths(out, cmd, files, r.maps);
		break;
	}
	// A report that could not be written out must not pass for a verdict.
	if (!out.flush())
		r.status = 2;
	return r;
}

} // namespace mipcheck
