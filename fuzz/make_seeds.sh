#!/usr/bin/env bash
# Seeds the fuzz corpora from sample game folders: index files, the NHL 2002 archive, and
# whole commands on them for the operations target.
#   fuzz/make_seeds.sh SAMPLE_TOOL CORPUS_DIR
set -euo pipefail
sample=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$corpus"/{int_conversion,category,index_scan,viv,operations,script,edits,group_header,stream,wav,microtalk,microtalk_encode,package,labels}
for v in 2000 2001 2002 2003; do "$sample" "$work/$v" "$v" >/dev/null; done
for text in 0 799 800 -5 '$B' 0xB ' 11' '12abc' 2147483647 '$FFFFFFFF'; do
  printf '%s' "$text" >"$corpus/int_conversion/$(printf '%s' "$text" | od -An -tx1 | tr -d ' \n')"
done
printf '\x10\x01e\x035000' >"$corpus/category/add"
printf '\x28\x01\x03750\x03850\x011' >"$corpus/category/ren"
for v in 2000 2001 2003; do
  idx=$(find "$work/$v/required" -name audpbpe.idx)
  { printf '\x01\x07\x00'; cat "$idx"; } >"$corpus/index_scan/$v"
  # flags (edition, import), numbers, category, header length, header, container
  add=$(printf '\\x%02x' $((v % 4))) ren=$(printf '\\x%02x' $((v % 4 + 8)))
  { printf "$add\\x07\\x00\\x07\\x00\\x01\\x20"; head -c 32 "$work/$v/sounds/goal.hdr"; cat "$idx"; } \
    >"$corpus/operations/add-$v"
  { printf "$ren\\x05\\x00\\x56\\x03\\x00\\x00"; cat "$idx"; } >"$corpus/operations/ren-$v"
done
{ printf '\x20\x00'; cat "$work/2002/required/audgame.viv"; } >"$corpus/viv/2002"
{ printf '\x02\x07\x00\x07\x00\x01\x20'; head -c 32 "$work/2002/sounds/goal.hdr"; cat "$work/2002/required/audgame.viv"; } \
  >"$corpus/operations/add-2002"
printf '# roster\r\ndrevmark.exe -pbp -add "sounds\\goal call.wav" 512\n:: batch\nrem x\ndelete pbp 5 --category 1\n' \
  >"$corpus/script/roster"
# edition, then per line: kind, two numbers
printf '\x03\x20\x07\x00\x00\x00\x01\x52\x03\x05\x00\x02\x0a\x00\x00\x00\x23\x14\x00\x00\x00' \
  >"$corpus/edits/mixed"
printf '\x02\x30\x23\x00\x00\x00\x20\x07\x00\x00\x00\x00\x52\x03\x00\x00' >"$corpus/edits/2002"
# Sound content: a group header of two takes, EA-XA version 0, 1 and 2 and PCM streams, WAVs.
printf '\x00\x14\x07\x01\x03\x02\x82\x02\x01\x03\x05\x00\x00\x00\x00\x00\xa1\xa2\x00\x03\xb1\xb2' \
  >"$corpus/group_header/two-takes"
frame='\x2c\x12\x34\x56\x78\x9a\xbc\xde\xf0\x0f\xed\xcb\xa9\x87\x65'
stream() {  # version codec-patches block-prefix: a stream of one block of 56 samples
  printf "\\x00\\x00SCHl\\x18\\x00\\x00\\x00PT\\x00\\x00\\xfd\\x80\\x01$1$2\\x85\\x01\\x38\\xff\\x00"
  printf 'SCDl'; printf "$3"; printf "$frame$frame"; printf 'SCEl\x08\x00\x00\x00'
}
stream '\x01' '\xa0\x01\x0a' '\x32\x00\x00\x00\x38\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  >"$corpus/stream/v1"
stream '\x00' '\x83\x01\x07' '\x32\x00\x00\x00\x38\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  >"$corpus/stream/v0"
stream '\x02' '\x82\x01\x01' '\x2e\x00\x00\x00\x38\x00\x00\x00\x00\x00\x00\x00' >"$corpus/stream/v2"
stream '\x01' '\xa0\x01\x08' '\x2e\x00\x00\x00\x0f\x00\x00\x00\x00\x00\x00\x00' >"$corpus/stream/pcm"
wav() {  # format channels bits data
  printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00'"$1"'\x00'"$2"'\x00\x22\x56\x00\x00\x44\xac\x00\x00\x02\x00'"$3"'\x00data\x08\x00\x00\x00'"$4"
}
wav '\x01' '\x01' '\x10' '\x01\x00\xff\xff\x00\x80\xff\x7f' >"$corpus/wav/pcm16"
wav '\x03' '\x02' '\x20' '\x00\x00\x80\x3e\x00\x00\x80\xbf' >"$corpus/wav/float"
wav '\x01' '\x02' '\x08' '\x80\x81\x7f\x00\xff\x10\x20\x30' >"$corpus/wav/pcm8"
# MicroTalk: the first data blocks of reference vectors as the target reads its input (kind,
# total samples, block count, then per block its samples, its size and its channel bytes).
escaped16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
microtalk_seed() {  # vector kind-byte blocks bytes-before-the-channel
  local dat=tests/fixtures/microtalk/$1.dat at=0 total=0 found=0 parts="" tag size count bytes
  while [ "$found" -lt "$3" ]; do
    tag=$(head -c $((at + 4)) "$dat" | tail -c 4)
    size=$(u32 "$dat" $((at + 4)))
    if [ "$tag" = SCDl ]; then
      count=$(u32 "$dat" $((at + 8)))
      bytes=$((size - 8 - $4))
      total=$((total + count)) found=$((found + 1))
      parts+="$(escaped16 "$count")$(escaped16 "$bytes")"
      parts+=$(head -c $((at + size)) "$dat" | tail -c "$bytes" | od -An -tx1 -v | tr -d ' \n' |
        sed 's/../\\x&/g')
    fi
    at=$((at + size))
  done
  printf "$2$(escaped16 "$total")$(printf '\\x%02x' "$3")$parts"
}
microtalk_seed speech-v1-mt10 '\x05' 3 8 >"$corpus/microtalk/v1-mt10"
microtalk_seed speech-v1-mt5 '\x85' 3 8 >"$corpus/microtalk/v1-mt5"
microtalk_seed speech-v0-c9 '\x00' 3 4 >"$corpus/microtalk/v0-c9"
microtalk_seed random-v1-mt10 '\x05' 4 8 >"$corpus/microtalk/random-v1"
microtalk_seed random-v2-pcmframes '\x06' 3 8 >"$corpus/microtalk/random-v2"
# The encoder: variant, budget, rate (22050), level, 4,096 samples of speech.
for kind in '\x00' '\x01'; do
  { printf "$kind"'\x40\x01\xe2\x36\x00\x00\x10'; head -c $((44 + 8192)) tests/fixtures/microtalk/speech-v1-mt10.wav | tail -c +45; } \
    >"$corpus/microtalk_encode/speech-$([ "$kind" = '\x00' ] && echo 10 || echo 5)"
done
# Mod packages as zip and 7-Zip make them (stored and deflated entries, a folder entry, a
# manifest), and a manifest alone.
mkdir -p "$work/mod/sounds"
printf 'name: calls\r\ntitle: Goal calls\nauthor: me\nversion: 1\nmade-for: NHL 2003\nabout: x\n\nreplace pbp 803 sounds/goal.wav --wav\n' \
  >"$work/mod/drevbank-mod.txt"
cp "$work/mod/drevbank-mod.txt" "$corpus/package/manifest"
head -c 3000 "$work/2003/sounds/goal.dat" >"$work/mod/sounds/goal.dat"
printf 'RIFF and some words, and some words, and some words' >"$work/mod/sounds/goal.wav"
packages=$(cd "$corpus/package" && pwd)
(cd "$work/mod" && zip -q -r "$packages/zip.zip" . && zip -q -r -0 "$packages/stored.zip" . &&
  7z a -bd -tzip "$packages/7z.zip" . >/dev/null)
# A labels file and tables as spreadsheets write them.
printf 'drevbank labels 1\npbp e 1 5 Goal!\npbp g 3 803 Tor f\xc3\xbcr S\xc3\xa9l\xc3\xa4nne\nrink - 5 12 a\\\\b\\nc\n' \
  >"$corpus/labels/file"
printf '\xef\xbb\xbf''bank;lang;category;number;label\r\npbp;e;1;5;"a ""b"";\r\nc"\r\nrink;;;12;x\r\n' \
  >"$corpus/labels/table"
