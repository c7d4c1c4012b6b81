/*
 * Keeps a run's journal on disk so a run that was cut short can resume. create writes the header
 * line and the start record as one replacement. append_item, append_options and append_written
 * then each add one flushed record through an O_APPEND descriptor guarded by mutex_.
 * read_run_journal parses the same format back into RunJournalContents. It requires an intact
 * header and start record, stops at the first record that is cut short or does not parse, and
 * reports valid_size as the end of the last good one. reopen truncates the file to that size
 * before appending again, and remove closes and deletes it.
 */
#include "collect/run/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/disk_flush.h"
#include "text/file_bytes.h"
#include "text/file_error.h"
#include "text/gbk_conversion.h"

namespace quorvane {
namespace {

// The journal is a first line, then records "<tag> <length>\n<payload>\n"
// whose payloads are sequences of fields "<length>:<bytes>,": any byte may
// stand in a field, and a record a kill cut short is seen as such.
constexpr std::string_view magic = "quorvane run journal 1\n";

// Writes one length-prefixed field, so "abc" becomes "3:abc,".
void put(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
    out += ',';
}

// Numbers are written as decimal text fields, so -5 becomes "2:-5,".
void put(std::string& out, long long number) { put(out, std::to_string(number)); }

// For example, record("written", "2") gives "written 1\n2\n".
std::string record(std::string_view tag, const std::string& payload) {
    return std::string(tag) + " " + std::to_string(payload.size()) + "\n" + payload + "\n";
}

// Reads the fields of a payload in order; any fault leaves it failed.
class Fields {
public:
    explicit Fields(std::string_view payload) : rest_(payload) {}

    std::string text() {
        // The length is the decimal text before the first colon.
        const size_t colon = rest_.find(':');
        size_t length = 0;
        // The length must parse exactly up to the colon and leave room for its bytes and a closing
        // comma. For example, with "3:abc,x" the colon is at 1, 3 < 7 - 1 - 1 = 5, and rest_[5] is
        // ','. Once a read has failed, every later read returns empty.
        if (failed_ || colon == std::string_view::npos ||
            std::from_chars(rest_.data(), rest_.data() + colon, length).ptr !=
                rest_.data() + colon ||
            length >= rest_.size() - colon - 1 || rest_[colon + 1 + length] != ',') {
            failed_ = true;
            return {};
        }
        std::string field(rest_.substr(colon + 1, length));
        // Drops the length, the colon, the bytes and the comma: 1 + 3 + 2 = 6 bytes, which leaves
        // "x".
        rest_.remove_prefix(colon + length + 2);
        return field;
    }

    long long number() {
        const std::string field = text();
        long long value = 0;
        // The whole field must be a number, so "12x" fails.
        if (!failed_ && std::from_chars(field.data(), field.data() + field.size(), value).ptr !=
                            field.data() + field.size()) {
            failed_ = true;
        }
        return value;
    }

    // A count of further entries: never more than the payload could hold.
    size_t count() {
        const long long value = number();
        // Each entry takes at least three bytes ("0:,"), so a count above the remaining bytes
        // cannot be genuine. Refusing it keeps a damaged count from driving a huge resize.
        if (value < 0 || static_cast<size_t>(value) > rest_.size()) {
            failed_ = true;
            return 0;
        }
        return static_cast<size_t>(value);
    }

    bool ok() const { return !failed_; }
    // The payload must be used up exactly; leftover bytes count as a fault.
    bool ok_and_done() const { return !failed_ && rest_.empty(); }

private:
    std::string_view rest_;
    bool failed_ = false;
};

void put_options(std::string& out, const LiveOptions::Snapshot& options) {
    const ItemOptions& item = options.item;
    put(out, item.price_adjust);
    put(out, item.price_percent);
    put(out, item.price_decimals);
    put(out, item.stock_uniform);
    put(out, item.stock_value);
    put(out, item.layout_4x_selected);
    // No count is written for the replacement pairs. The reader loops over a default ItemOptions'
    // replace_from size, so both sides must agree on it.
    for (size_t i = 0; i < item.replace_from.size(); ++i) {
        put(out, item.replace_from[i]);
        put(out, item.replace_to[i]);
    }
    const AppliedSettings& applied = options.applied;
    put(out, applied.picture_mode);
    put(out, applied.failure_policy);
    put(out, applied.package_layout);
    // own_hosts varies in length, so its count goes first.
    put(out, static_cast<long long>(applied.own_hosts.size()));
    for (const std::string& host : applied.own_hosts) {
        put(out, host);
    }
}

LiveOptions::Snapshot take_options(Fields& fields) {
    LiveOptions::Snapshot options;
    ItemOptions& item = options.item;
    // Booleans are stored as 0 or 1, and any nonzero value reads as true.
    item.price_adjust = fields.number() != 0;
    item.price_percent = fields.text();
    item.price_decimals = fields.text();
    item.stock_uniform = fields.number() != 0;
    item.stock_value = fields.text();
    item.layout_4x_selected = fields.number() != 0;
    for (size_t i = 0; i < item.replace_from.size(); ++i) {
        item.replace_from[i] = fields.text();
        item.replace_to[i] = fields.text();
    }
    AppliedSettings& applied = options.applied;
    applied.picture_mode = static_cast<int>(fields.number());
    applied.failure_policy = static_cast<int>(fields.number());
    applied.package_layout = static_cast<int>(fields.number());
    // count() bounds the resize by the remaining payload.
    applied.own_hosts.resize(fields.count());
    for (std::string& host : applied.own_hosts) {
        host = fields.text();
    }
    return options;
}

void put_output(std::string& out, const OutputPath& output) {
    put(out, output.path);
    put(out, output.folder);
    put(out, output.base_name);
}

OutputPath take_output(Fields& fields) {
    OutputPath output;
    output.path = fields.text();
    output.folder = fields.text();
    output.base_name = fields.text();
    return output;
}

std::string start_payload(const RunJournalContents& start) {
    std::string out;
    put_output(out, start.output);
    put(out, static_cast<long long>(start.packages.size()));
    for (const OutputPath& package : start.packages) {
        put_output(out, package);
    }
    put_options(out, start.options);
    // Duplicates is stored as 1 for skipped and 0 for kept.
    put(out, start.duplicates == Duplicates::skipped ? 1 : 0);
    put(out, start.list_file);
    put(out, static_cast<long long>(start.rows.size()));
    // A row's cells carry no count; the reader fills every cell of a default row in the same
    // order.
    for (const ItemRowCells& row : start.rows) {
        for (const std::string& cell : row) {
            put(out, cell);
        }
    }
    return out;
}

bool take_start(std::string_view payload, RunJournalContents& start) {
    Fields fields(payload);
    start.output = take_output(fields);
    start.packages.resize(fields.count());
    for (OutputPath& package : start.packages) {
        package = take_output(fields);
    }
    start.options = take_options(fields);
    start.duplicates = fields.number() != 0 ? Duplicates::skipped : Duplicates::kept;
    start.list_file = fields.text();
    start.rows.resize(fields.count());
    for (ItemRowCells& row : start.rows) {
        for (std::string& cell : row) {
            cell = fields.text();
        }
    }
    // A start with no packages is rejected as incomplete.
    return fields.ok_and_done() && !start.packages.empty();
}

std::string item_payload(const JournalItem& item) {
    std::string out;
    put(out, item.position);
    put(out, static_cast<long long>(item.package));
    put(out, item.succeeded ? 1 : 0);
    put(out, static_cast<long long>(item.failure.reason));
    put(out, item.failure.message);
    put(out, item.failure.sub_message);
    put(out, static_cast<long long>(item.missing_pictures.size()));
    for (const std::string& address : item.missing_pictures) {
        put(out, address);
    }
    put(out, item.package_row);
    return out;
}

bool take_item(std::string_view payload, const RunJournalContents& start, JournalItem& item) {
    Fields fields(payload);
    const long long position = fields.number();
    const long long package = fields.number();
    item.succeeded = fields.number() != 0;
    const long long reason = fields.number();
    item.failure.message = fields.text();
    item.failure.sub_message = fields.text();
    item.missing_pictures.resize(fields.count());
    for (std::string& address : item.missing_pictures) {
        address = fields.text();
    }
    item.package_row = fields.text();
    // Position and package must index the start's rows and packages, and reason must lie in the
    // enum up to certificate_refused. These checks keep later lookups by these values in range.
    if (!fields.ok_and_done() || position < 0 ||
        position >= static_cast<long long>(start.rows.size()) || package < 0 ||
        package >= static_cast<long long>(start.packages.size()) || reason < 0 ||
        reason > static_cast<long long>(ItemFailure::Reason::certificate_refused)) {
        return false;
    }
    item.position = static_cast<int>(position);
    item.package = static_cast<size_t>(package);
    item.failure.reason = static_cast<ItemFailure::Reason>(reason);
    return true;
}

// One record from the stream: its tag and payload; false at the end of
// the file or at a record cut short.
bool next_record(std::istream& in, uintmax_t file_size, std::string& tag, std::string& payload) {
    std::string line;
    // A last line without a newline leaves the stream at eof, which marks a record cut short.
    if (!std::getline(in, line) || in.eof()) {
        return false;
    }
    const size_t space = line.find(' ');
    size_t length = 0;
    // The header line must be "<tag> <decimal length>" with nothing after the number.
    if (space == std::string::npos ||
        std::from_chars(line.data() + space + 1, line.data() + line.size(), length).ptr !=
            line.data() + line.size() ||
        length > file_size - static_cast<uintmax_t>(in.tellg())) {
        return false;  // a length no file of this size holds is never read
    }
    tag = line.substr(0, space);
    payload.resize(length);
    char end = 0;
    // The payload must be followed by '\n'; otherwise the record was cut short.
    return in.read(payload.data(), static_cast<std::streamsize>(length)) && in.get(end) &&
           end == '\n';
}

}  // namespace

std::string incomplete_journal_text(const std::filesystem::path& file) {
    return utf8_to_gbk(file.string()) + gbk(" 不是完整的续传记录");
}

// The journal sits beside the package with ".journal" appended, so "shop.csv" gives
// "shop.csv.journal".
std::filesystem::path journal_path(const OutputPath& output) {
    return std::filesystem::path(gbk_to_utf8(output.path + ".journal"));
}

RunJournal::~RunJournal() { close(); }

std::optional<std::string> RunJournal::create(const std::filesystem::path& file,
                                              const RunJournalContents& start) {
    std::lock_guard lock(mutex_);
    // The start appears whole or not at all.
    const FileReplacement written =
        replace_file_bytes(file, std::string(magic) + record("start", start_payload(start)),
                           FileAccess::private_to_user);
    if (!written.written()) {
        return file_error_text({file, written.error});
    }
    // O_APPEND makes every later write land at the end of the file.
    fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        return file_error_text(last_file_error(file));
    }
    file_ = file;
    return std::nullopt;
}

std::optional<std::string> RunJournal::reopen(const std::filesystem::path& file,
                                              uintmax_t valid_size) {
    std::lock_guard lock(mutex_);
    fd_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        return file_error_text(last_file_error(file));
    }
    file_ = file;
    // Cuts the file back to the end of the last good record, so new records follow it directly.
    // file_ is set beforehand, so any later error names the file.
    if (::ftruncate(fd_, static_cast<off_t>(valid_size)) != 0) {
        return file_error_text(last_file_error(file));
    }
    return std::nullopt;
}

std::optional<std::string> RunJournal::append(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) {
        return gbk("续传记录没有打开");
    }
    // One write per record: a kill leaves the record whole or cut short.
    if (!write_all(fd_, bytes) || !flush_file_data(fd_)) {
        return file_error_text(last_file_error(file_));
    }
    return std::nullopt;
}

std::optional<std::string> RunJournal::append_item(const JournalItem& item) {
    return append(record("item", item_payload(item)));
}

std::optional<std::string> RunJournal::append_written(size_t package) {
    // The written payload is a bare decimal rather than a field, and the reader parses it with
    // from_chars.
    return append(record("written", std::to_string(package)));
}

std::optional<std::string> RunJournal::append_options(const LiveOptions::Snapshot& options) {
    std::string payload;
    put_options(payload, options);
    return append(record("options", payload));
}

void RunJournal::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        // -1 marks the journal as closed, so append reports it as not open and a second close does
        // nothing.
        fd_ = -1;
    }
}

void RunJournal::remove() {
    // close takes and releases the mutex itself; it is not held here yet, because the mutex cannot
    // be locked twice by one thread.
    close();
    std::lock_guard lock(mutex_);
    if (!file_.empty()) {
        std::error_code ignored;
        // Errors are ignored, and clearing file_ makes a second remove do nothing.
        std::filesystem::remove(file_, ignored);
        file_.clear();
    }
}

JournalRead read_run_journal(const std::filesystem::path& file) {
    JournalRead read;
    std::ifstream in(file, std::ios::binary);
    std::error_code size_error;
    // The size bounds every record length that next_record will accept.
    const uintmax_t size = std::filesystem::file_size(file, size_error);
    if (!in || size_error) {
        // errno from a failed open is preferred; otherwise the file_size error is reported.
        read.error = file_error_text(errno ? last_file_error(file) : FileError{file, size_error});
        return read;
    }
    std::string first(magic.size(), '\0');
    std::string tag;
    std::string payload;
    RunJournalContents contents;
    // The header must match byte for byte, and the first record must be a complete, valid start;
    // otherwise the whole journal counts as incomplete.
    if (!in.read(first.data(), static_cast<std::streamsize>(first.size())) || first != magic ||
        !next_record(in, size, tag, payload) || tag != "start" || !take_start(payload, contents)) {
        read.error = incomplete_journal_text(file);
        return read;
    }
    // valid_size moves only past accepted records, and reopen truncates the file to it.
    read.valid_size = static_cast<uintmax_t>(in.tellg());
    // Anything after the last whole record is what a kill cut short.
    while (next_record(in, size, tag, payload)) {
        if (tag == "item") {
            JournalItem item;
            if (!take_item(payload, contents, item)) {
                // A record that does not parse ends the reading at the last good one, just as a
                // cut-short record does.
                break;
            }
            contents.items.push_back(std::move(item));
        } else if (tag == "options") {
            Fields fields(payload);
            LiveOptions::Snapshot options = take_options(fields);
            if (!fields.ok_and_done()) {
                break;
            }
            // The latest options record replaces any earlier one.
            contents.options = std::move(options);
        } else if (tag == "written") {
            size_t package = 0;
            if (std::from_chars(payload.data(), payload.data() + payload.size(), package).ptr !=
                    payload.data() + payload.size() ||
                package >= contents.packages.size()) {
                break;
            }
            contents.written_packages.insert(package);
            // Its rows are on the disk: a long journal is read without them.
            for (JournalItem& item : contents.items) {
                if (item.package == package) {
                    // Swapping with an empty string frees the row's memory rather than only
                    // clearing its length.
                    std::string().swap(item.package_row);
                }
            }
        } else {
            // An unknown tag stops the reading there.
            break;
        }
        read.valid_size = static_cast<uintmax_t>(in.tellg());
    }
    read.contents = std::move(contents);
    return read;
}

}  // namespace quorvane
