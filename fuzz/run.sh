#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ (or $1), seeds a
# corpus for each, and runs each target for $FUZZ_SECONDS (default 20) seconds, or
# only the targets named in $FUZZ_TARGETS.
# Crash inputs land in <build>/artifacts/; the exit status is 1 if any target failed.
set -euo pipefail
fuzz_dir="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(realpath -m "${1:-$fuzz_dir/../build-fuzz}")"
seconds="${FUZZ_SECONDS:-20}"

if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: the fuzz targets are skipped (scripts/install-deps.sh installs it)."
    exit 0
fi

# A unity build: each target compiles its sources a few at a time as one.
CC=clang CXX=clang++ cmake -S "$fuzz_dir" -B "$build_dir" -G Ninja -DCMAKE_UNITY_BUILD=ON >/dev/null
ninja -C "$build_dir"

corpus="$build_dir/corpus"
mkdir -p "$build_dir/artifacts" "$build_dir/logs"

# seed TARGET NAME BYTES...: one handmade input, written with printf escapes.
seed() {
    local target="$1" name="$2"
    shift 2
    mkdir -p "$corpus/$target"
    printf "$@" >"$corpus/$target/$name"
}
# seed_filled TARGET NAME HEAD COUNT FILL: HEAD, then COUNT bytes of the octal byte FILL.
seed_filled() {
    local file="$corpus/$1/$2"
    mkdir -p "$corpus/$1"
    { printf "$3"; head -c "$4" /dev/zero | tr '\0' "\\$5"; } >"$file"
}

# Framing: the smallest frame, two frames back to back, a bad length, the largest frame.
seed frame_splitter_fuzz smallest '\x08\x00\x00\x00\x00\x00\x00\x00'
seed frame_splitter_fuzz two '\x08\x00\x00\x00\x55\x00\x00\x00\x0c\x00\x00\x00\x12\x03\x00\x00\x01\x00\x0a\x00\x02\x01'
seed frame_splitter_fuzz bad-length '\x07\x00\x00\x00\x00\x00\x00\x00\x08\x00\x00\x00'
seed_filled frame_splitter_fuzz largest '\x0c\x20\x00\x00' 8200 125

# Dispatch: the first byte picks the page (byte % 3) and a running scan ((byte / 3) % 2).
seed dispatch_fuzz acks '\x00\x00\x00\x00\x00\x55\x00\x00\x00'
seed dispatch_fuzz versions '\x01\x12\x03\x00\x00\x01\x00\x0a\x00\xc0\x00\x00\x00'
seed dispatch_fuzz error-code '\x00\x04\x00\x00\x00\x00\x00\x00\x00'
seed dispatch_fuzz scan '\x03\x01\x00\x00\x00\x02\x00\x00\x00'
seed dispatch_fuzz grip '\x02\x02\x00\x05\x00\x0d\x01\x00\x00'
seed_filled dispatch_fuzz memory-block '\x00\x10\x00\x00\x00' 252 0
seed_filled dispatch_fuzz list-entry '\x02\x0d\x01\x00\x00' 28 101
seed_filled dispatch_fuzz file-header '\x02\x0d\x02\x00\x00' 4 7
seed_filled dispatch_fuzz data-block '\x02\x0d\x03\x00\x00' 4096 252

# Names: application file names, a device version text, a dot in a folder.
seed firmware_names_fuzz app-name 'LYR7xAPPA7.QFW'
seed firmware_names_fuzz app-name-digits 'PORTABLE10.qfw'
seed firmware_names_fuzz version-text 'LAN V03; LYR0001 V00A'
seed firmware_names_fuzz folder-dot 'dir.x/FIRMWARE'
seed firmware_names_fuzz lan-driver 'LAN_V03.bin'

# Packets: the first byte picks the kind (byte % 4: none, application, LAN driver,
# module); the rest is the file. The long LAN file takes the counter past 255.
seed_filled packet_builder_fuzz application-100 '\x01' 100 252
seed_filled packet_builder_fuzz lan-300 '\x02' 300 1
seed_filled packet_builder_fuzz module-1435 '\x03' 1435 17
seed_filled packet_builder_fuzz lan-wraps '\x02' 33000 125
seed packet_builder_fuzz none '\x00\x01\x02'

# Memory slots: a block of slot 5, a short file, a full image, one past the image.
seed_filled slot_record_fuzz block-5 '\x10\x00\x00\x00\x05\x00\x00\x00' 248 101
seed slot_record_fuzz short-file '\x00\xc7\x00\x00'
seed_filled slot_record_fuzz image 'Name' 16124 377
seed_filled slot_record_fuzz image-plus-one '\x01' 16128 0

# Decoder: the first byte is the flags byte, the rest the block (zero-filled to 4096).
seed sample_decoder_fuzz known-vector '\x00\x00\x40\xf9\x72'
seed_filled sample_decoder_fuzz sixteen-sub-blocks '\x44' 4096 125
seed_filled sample_decoder_fuzz two-sub-blocks-32bit '\xc1' 4096 377
seed_filled sample_decoder_fuzz widest-values '\x80' 4096 0

# WAV heads: eight bytes of file size, then the head: a 44-byte header, an RF64 one.
seed wav_layout_fuzz riff '\x00\x10\x00\x00\x00\x00\x00\x00RIFF\x24\x10\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x00\xa0\x00\x00\x00\x80\x02\x00\x06\x00\x18\x00data\x00\x10\x00\x00'
seed wav_layout_fuzz rf64 '\x00\x00\x00\x40\x01\x00\x00\x00RF64\xff\xff\xff\xffWAVEds64\x1c\x00\x00\x00\xb8\xff\xff\x3f\x01\x00\x00\x00\xb0\xff\xff\x3f\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00fmt \x10\x00\x00\x00\x01\x00\x02\x00\x00\x00\x05\x00\x00\x00\x28\x00\x08\x00\x20\x00data\xff\xff\xff\xff'

# List entries: row (2 bytes), folder pick, then the 28-byte entry field.
seed list_entry_name_fuzz b3 '\x00\x00\x00%s' '0001 B3 12:00  145,500,000'
seed list_entry_name_fuzz picture '\x07\x00\x01%s' '00001 S  13:10        0'
seed list_entry_name_fuzz text-last-row '\xff\xff\x02%s' '0002 T  13:00         0'
seed list_entry_name_fuzz separators '\x01\x00\x03%s' '0001 A  ../../etc/passwd/\\1'

# Memory files: a 4-byte size (below 64 KiB unless bit 31 is set), then the bytes it
# repeats. Empty, three slots and two bytes, one byte short, the image, a longer file,
# 1 MiB, one byte over it.
seed memory_file_fuzz empty '\x00\x00\x00\x00'
seed memory_file_fuzz short '\x02\x03\x00\x00Name'
seed memory_file_fuzz one-short '\xff\x3e\x00\x00\xc7'
seed memory_file_fuzz image '\x00\x3f\x00\x00DCF77'
seed memory_file_fuzz long '\x00\x40\x00\x00\x01\x02'
seed memory_file_fuzz largest '\x00\x00\x10\x80\x33'
seed memory_file_fuzz too-large '\x01\x00\x10\x80\x00'

# Uploads: a 4-byte size and a fifth byte for bits 32-33, then the file's pattern.
seed upload_packets_fuzz empty '\x00\x00\x00\x00\x00'
seed upload_packets_fuzz odd '\x03\x01\x00\x00\x00abc'
seed upload_packets_fuzz even-end '\x00\x04\x00\x00\x00\x11\x22\x33\x44'
seed upload_packets_fuzz largest '\xff\xff\xff\x7f\x00\x5a'
seed upload_packets_fuzz too-large '\x00\x00\x00\x80\x00'
seed upload_packets_fuzz beyond-32-bits '\x10\x00\x00\x00\x01'

# Block outputs: flags, options (bit 0 decode, bit 1 swap), blocks less one, blocks.
seed_filled recording_output_fuzz wav-24bit '\x00\x01\x01' 4096 125
seed_filled recording_output_fuzz wav-32bit-swapped '\xc5\x03\x00' 4096 377
seed_filled recording_output_fuzz samples-no-header '\x61\x01\x02' 8192 42
seed_filled recording_output_fuzz raw '\x44\x00\x03' 4096 1
seed_filled recording_output_fuzz word-text '\xe0\x01\x00' 4096 101
seed_filled recording_output_fuzz picture-past-the-edge '\x20\x01\xff' 4096 252
seed_filled recording_output_fuzz picture-gaps '\x25\x01\x10' 8192 34

# Longest input each target makes use of.
declare -A max_len=(
    [frame_splitter_fuzz]=32768   # a few of the largest frames, plus chunk sizes
    [dispatch_fuzz]=8201          # page byte + the largest payload
    [firmware_names_fuzz]=256     # names and version texts are short
    [packet_builder_fuzz]=65537   # kind byte + the 64 KiB the target reads
    [slot_record_fuzz]=16640      # a memory image and two records more
    [sample_decoder_fuzz]=4097    # flags byte + one block
    [list_entry_name_fuzz]=31     # row, folder, entry field
    [memory_file_fuzz]=16640      # size + a pattern as long as an image and two records
    [upload_packets_fuzz]=4096    # size + a pattern
    [recording_output_fuzz]=16387 # flags, options, count + four blocks
    [wav_layout_fuzz]=4096        # file size + a head with a few chunks
)

# The output targets write files: into memory when the system offers it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

all_targets="frame_splitter_fuzz dispatch_fuzz firmware_names_fuzz packet_builder_fuzz slot_record_fuzz
             sample_decoder_fuzz wav_layout_fuzz list_entry_name_fuzz memory_file_fuzz upload_packets_fuzz recording_output_fuzz"
failed=()
for target in ${FUZZ_TARGETS:-$all_targets}; do
    log="$build_dir/logs/$target.log"
    echo "== $target (${seconds}s)"
    if "$build_dir/$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-" \
        "$corpus/$target" >"$log" 2>&1; then
        grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "$log" || true
    else
        echo "FAILED, see $log"
        grep -E "fuzz invariant broken|ERROR|SUMMARY|Test unit written" "$log" || true
        failed+=("$target")
    fi
done

if ((${#failed[@]})); then
    echo "Failed: ${failed[*]}"
    exit 1
fi
echo "All fuzz targets ran without findings."
