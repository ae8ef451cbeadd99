// The cleaner's front-end pieces: its flavour of the shared dispatch, the
// file's end and its run.
#include "mipwash/mipwash.h"

#include "common/messages.h"
#include "common/text_face.h"

namespace mipwash {

const tool_flavour flavour = {
	.name = "MipWash",
	.mode = open_mode::read_write,
	.package = {
		.cleaner_reports = true,
		.empty_allocation_fails = true,
	},
};

bool cleaner::first_write_error()
{
	flag_error = 2;
	if (write_error_reported_)
		return false;
	write_error_reported_ = true;
	return true;
}

error cleaner::wash_file(const char* path, walk_printer& walk, const file_opener& files)
{
	write_error_reported_ = false;
	const error failed = process_file(path, flavour, *this, walk, files);
	switch (failed.code) {
	case error_code::none:
	case error_code::open_denied:
	case error_code::not_found:
	case error_code::unknown_type:
		break;
	case error_code::close_failed:
		if (first_write_error())
			printer_.close_refused();
		break;
	default: // the package could not be read
		flag_error = 2;
		break;
	}
	return failed;
}

void cleaning_text::map_cleaned(const cleaned_map& done)
{
	if (done.stop == write_stop::refused) {
		write_error(out_, "\n- Error: ", done.failed);
		return;
	}
	if (done.stop == write_stop::gate_closed)
		return;
	out_.format("(%li textures)\n", static_cast<long>(done.present));
	if (done.report_write)
		write_error(out_, "- Error: ", {error_code::header_write});
}

void cleaning_text::close_refused()
{
	write_error(out_, "- Error: ", {error_code::header_write});
}

int run(int argc, const char* const* argv, answer_source& in, writer& out, const file_opener& files)
{
	cleaning_text text(out);
	cleaner run(text);
	print_banner(out, flavour);
	if (argc != 2) {
		print_usage(out, flavour);
		run.flag_error = 2;
	} else {
		out.write("Warning!!! ALL textures will be padded with 0x00\n");
		out.write("which may cause problems with QW's map checksumming.\n");
		if (confirm("\nDo you wish to proceed?", in, out)) {
			walk_text walk(out);
			(void)run.wash_file(argv[1], walk, files);
		}
	}
	// Output that could not be written out (a full disk, a broken pipe with
	// SIGPIPE ignored) must not end as a success.
	if (!out.flush())
		run.flag_error = 2;
	return run.flag_error;
}

} // namespace mipwash
