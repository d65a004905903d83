" dirpick for Vim and Neovim: pick files in the dirpick picker and edit them.
"
"   :Dirpick [DIR]        edit the file picked (or every file marked with Ins)
"   :DirpickSplit [DIR]   the same, each in a new window
"   :DirpickVsplit [DIR]  the same, each in a new vertical window
"   :DirpickTab [DIR]     the same, each in a new tab page
"
" Without DIR the picker starts on the current buffer's file (or in the current folder when the
" buffer has none). It runs in a terminal of the editor's own in a new tab page, and hands the
" paths over NUL-ended in a chooser file, so that names holding blanks, quotes or newlines arrive
" whole. g:dirpick_command names the program (default "dirpick").

if exists('g:loaded_dirpick') || !(has('nvim') || has('terminal'))
  finish
endif
let g:loaded_dirpick = 1
let s:cpo_save = &cpo
set cpo&vim

" The paths in a chooser file of NUL-ended paths, each as a string of the file's own bytes.
function! s:ReadPaths(file) abort
  let paths = []
  if !filereadable(a:file)
    return paths
  endif
  let bytes = readfile(a:file, 'B')
  let path = ''
  for i in range(len(bytes))
    if bytes[i] == 0
      call add(paths, path)
      let path = ''
    else
      let path .= eval(printf('"\x%02x"', bytes[i]))
    endif
  endfor
  return paths
endfunction

" Opens each path with the command: "edit" shows the first and lists the others as buffers; the
" others open every path in a window or tab page of its own. Buffers are made by name, so that
" no character of a name is read as part of a command.
function! s:OpenPaths(how, paths) abort
  let first = 1
  for path in a:paths
    let buffer = bufadd(path)
    call setbufvar(buffer, '&buflisted', 1)
    if a:how ==# 'edit'
      if first
        execute 'buffer' buffer
      endif
    else
      execute {'split': 'sbuffer', 'vsplit': 'vertical sbuffer', 'tab': 'tab sbuffer'}[a:how]
            \ buffer
    endif
    let first = 0
  endfor
endfunction

" Called when the picker ends: closes its terminal, goes back to the window it was started from
" and opens what was picked (nothing on a cancel, which leaves the chooser file empty).
function! s:Finished(state, status) abort
  if bufexists(a:state.buffer)
    execute 'silent! bwipeout!' a:state.buffer
  endif
  call win_gotoid(a:state.window)
  if has('nvim')
    stopinsert
  endif
  let paths = a:status == 0 ? s:ReadPaths(a:state.chooser) : []
  call delete(a:state.chooser)
  call s:OpenPaths(a:state.how, paths)
  redraw!
endfunction

" Starts the picker over the folder given, or on the current buffer's file, in a terminal in a
" new tab page.
function! s:Dirpick(how, ...) abort
  if a:0 > 0 && a:1 !=# ''
    let start = fnamemodify(expand(a:1), ':p')
  elseif expand('%') !=# '' && filereadable(expand('%:p'))
    let start = expand('%:p')
  else
    let start = getcwd()
  endif
  let state = {'how': a:how, 'window': win_getid(), 'chooser': tempname()}
  let command = [get(g:, 'dirpick_command', 'dirpick'), '-m', '-0', '--absolute',
        \ '--chooser-file', state.chooser, '--', start]
  tabnew
  if has('nvim')
    let state.buffer = bufnr('%')
    call termopen(command, {'on_exit': {job, status, event -> s:Finished(state, status)}})
    startinsert
  else
    let state.buffer = term_start(command, {'curwin': 1,
          \ 'exit_cb': {job, status -> timer_start(0, {-> s:Finished(state, status)})}})
  endif
endfunction

command! -nargs=? -complete=dir Dirpick call s:Dirpick('edit', <q-args>)
command! -nargs=? -complete=dir DirpickSplit call s:Dirpick('split', <q-args>)
command! -nargs=? -complete=dir DirpickVsplit call s:Dirpick('vsplit', <q-args>)
command! -nargs=? -complete=dir DirpickTab call s:Dirpick('tab', <q-args>)

let &cpo = s:cpo_save
unlet s:cpo_save
